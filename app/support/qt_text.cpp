/*
 * Converts between UTF-8 or locale-encoded std::string and QString, and turns language texts into
 * Qt labels with mnemonics.
 */
#include "qt_text.h"

#include <QtGlobal>
#include <mutex>

#include "language.h"

// Resources of a static library are registered by hand: nothing else references them.
static void RegisterSupportResources() { Q_INIT_RESOURCE(nalo_resources); }

namespace nalo {

// Callers on several threads may arrive together; the others wait until the registration has
// finished.
void EnsureSupportResources() {
    static std::once_flag once;
    std::call_once(once, RegisterSupportResources);
}

// The length is passed along, so an embedded NUL does not end the text.
QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string FromQString(const QString& text) { return text.toUtf8().toStdString(); }

QString Local8Bit(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

std::string Local8Bit(const QString& text) { return text.toLocal8Bit().toStdString(); }

QString MnemonicText(const std::string& text) {
    QString result = ToQString(text);
    // Must come before the marker is replaced, or the new '&' would be doubled too: "~Cut & paste"
    // becomes "&Cut && paste".
    result.replace(QLatin1Char('&'), QLatin1String("&&"));
    result.replace(QLatin1Char('~'), QLatin1Char('&'));
    return result;
}

QString TextOf(const char* key) { return ToQString(GetTextCopy(key)); }

QString MnemonicTextOf(const char* key) { return MnemonicText(GetTextCopy(key)); }

}  // namespace nalo
