/*
 * Loads the Qt translation file that matches the user's language and installs it. The application
 * is the translator's parent and so deletes it at the end.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "language.h"

namespace nalo {

bool InstallQtTranslations(QCoreApplication& application, const char* lang) {
    const LanguageCode language = UserLanguageCode(lang);
    if (!language.load || language.code.empty()) return false;
    auto* translator = new QTranslator(&application);
    // A language code of DE gives the file name qtbase_de.
    const QString name = QStringLiteral("qtbase_") + QString::fromStdString(language.code).toLower();
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace nalo
