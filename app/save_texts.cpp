/*
 * Turns language keys into display texts, plain or filled with numbers and names, and swaps the
 * keys that a dialog's widgets carry for their translations. Names go in as UTF-8 and the filled
 * text is read back as UTF-8, so both ends agree.
 */
#include "save_texts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include "app_texts.h"
#include "command_table.h"
#include "language.h"
#include "text_format.h"

namespace nalo {

namespace {

// The language files are UTF-8.
QString Formatted(const char* key, std::initializer_list<FormatArg> args) {
    return QString::fromStdString(FormatText(key, args).str());
}

}  // namespace

QString SaveText(const char* key) { return Text(key); }

QString SavingLine(std::uint32_t inode, std::uint32_t index, std::uint32_t total) {
    return Formatted("FSP_SAVING", {inode, index, total});
}

QString SummaryLine(std::uint32_t saved, std::uint32_t total) { return Formatted("FSP_SUMMARY", {saved, total}); }

QString KeptAsText(const QString& name) { return Formatted("FSP_KEPT_AS", {name.toStdString()}); }

QString AlreadyExistsText(const QString& path) { return Formatted("MM_FILE_ALREADY_EXIST", {path.toStdString()}); }

QString CodeText(std::uint32_t code) { return QString::fromStdString(ErrorBoxText(code).str()); }

// The text a widget holds is itself the key, so run this once on a freshly built dialog: a second
// run would look up the translated words as keys. Empty texts are skipped.
void TranslateWidgets(QWidget* dialog) {
    auto translated = [](const QString& key) { return SaveText(key.toLatin1().constData()); };
    // The title does not pass through MenuText as the children's texts do, so its tilde is taken
    // out here.
    if (!dialog->windowTitle().isEmpty())
        dialog->setWindowTitle(translated(dialog->windowTitle()).remove(QLatin1Char('~')));
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty())
            label->setText(MenuText(translated(label->text())));
        else if (auto* button = qobject_cast<QAbstractButton*>(child); button && !button->text().isEmpty())
            button->setText(MenuText(translated(button->text())));
        else if (auto* group = qobject_cast<QGroupBox*>(child); group && !group->title().isEmpty())
            group->setTitle(MenuText(translated(group->title())));
    }
}

}  // namespace nalo
