#include "save_texts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QWidget>
#include <map>
#include <string>

#include "app_texts.h"
#include "codes.h"
#include "result_codes.h"

namespace nalo {

namespace {

// Stand-in texts until the language files arrive.
const std::map<std::string, QString>& StandIn() {
    static const std::map<std::string, QString> texts = {
        {"MM_WARNING", "Warning"},
        {"MM_FILE_ALREADY_EXIST", "The file \"%s\" already exists. Replace it?"},
        {"MM_SAME_DRIVE", "The chosen folder lies on the volume being read. Choose another folder?"},
        {"MM_CANT_CREATE_FOLDER", "The folder cannot be created."},
        {"FSP_PROGRESS", "Saving files"}, {"FSP_TOTAL", "All files:"}, {"FSP_ABORT", "~Abort"},
        {"FSP_SAVING", "Saving inode %u: file %d of %d"}, {"FSP_SCANNING", "Reading the folder tree..."},
        {"FSP_SUMMARY", "%d of %d files saved."}, {"FSP_ABORTED", "The save was aborted."},
        {"FSP_NOT_SAVED", "Not saved:"}, {"FSP_KEPT_AS", "incomplete copy kept as %s"},
        {"SDD_SELECT_JFS_DRIVE", "Select a drive"}, {"SDD_DRIVES_VIEW", "Drives"}, {"SDD_LOGICAL", "~Volumes"},
        {"SDD_PHYSICAL", "~Partitions of disks"}, {"SDD_DRIVE", "Drive:"},
        {"SDD_UNDELETE_MODE", "~Undelete mode: scan for deleted files"},
        {"SDD_RECOVERY_MODE", "~Recovery mode: read the folder tree"}, {"SDD_OK", "~OK"}, {"SDD_CANCEL", "Cancel"},
        {"SDD_IMAGE_FILE", "Image file..."},
        {"SFD_SELECT_FOLDER", "Select the destination folder"}, {"SFD_OK", "~OK"}, {"SFD_CANCEL", "Cancel"},
        {"SFD_CREATE_FOLDER", "~New folder..."}, {"NFD_CREATE_NEW_FOLDER", "Create a new folder"},
        {"NFD_CURRENT_PATH", "In:"}, {"NFD_NEW_FOLDER", "Name of the new folder:"}, {"NFD_OK", "~OK"},
        {"NFD_CANCEL", "Cancel"},
        {"JTE_INODE_NOT_FOUND", "The inode cannot be found."}, {"JTE_JFS_ERROR", "The file system is damaged."},
        {"JTE_INTERNAL_ERROR", "Internal error."}, {"JTE_UNABLE", "The data of the file cannot be found."},
        {"JTE_UNKNOWN_ERROR", "Unknown error."}, {"JTE_FILE_OVERWRITTEN", "The file was overwritten."},
        {"JTE_FILE_UNKNOWNFS", "Unknown file system."},
    };
    return texts;
}

QString Mnemonic(QString text) { return text.replace(QLatin1Char('~'), QLatin1Char('&')); }

QString Formatted(const char* key, std::initializer_list<QString> texts) {
    QString format = SaveText(key);
    for (const QString& text : texts) {
        qsizetype at = format.indexOf(QRegularExpression(QStringLiteral("%[a-z]")));
        if (at < 0) break;
        format.replace(at, 2, text);
    }
    return format;
}

}  // namespace

QString SaveText(const char* key) {
    auto found = StandIn().find(key);
    return found != StandIn().end() ? found->second : Text(key);
}

QString SavingLine(std::uint32_t inode, std::uint32_t index, std::uint32_t total) {
    return Formatted("FSP_SAVING", {QString::number(inode), QString::number(index), QString::number(total)});
}

QString SummaryLine(std::uint32_t saved, std::uint32_t total) {
    return Formatted("FSP_SUMMARY", {QString::number(saved), QString::number(total)});
}

QString KeptAsText(const QString& name) { return Formatted("FSP_KEPT_AS", {name}); }

QString AlreadyExistsText(const QString& path) { return Formatted("MM_FILE_ALREADY_EXIST", {path}); }

QString CodeText(std::uint32_t code) {
    static const std::map<std::uint32_t, const char*> keys = {
        {JTE_INODE_NOT_FOUND, "JTE_INODE_NOT_FOUND"}, {JTE_JFS_ERROR, "JTE_JFS_ERROR"},
        {JTE_INTERNAL_ERROR, "JTE_INTERNAL_ERROR"},   {JTE_UNABLE, "JTE_UNABLE"},
        {JTE_FILE_OVERWRITTEN, "JTE_FILE_OVERWRITTEN"}, {JTE_FILE_UNKNOWNFS, "JTE_FILE_UNKNOWNFS"}};
    if (code > 0xC0000000u) {
        auto found = keys.find(code);
        return SaveText(found != keys.end() ? found->second : "JTE_UNKNOWN_ERROR");
    }
    return QString::fromStdString(platform::SystemMessageText(code));
}

void TranslateWidgets(QWidget* dialog) {
    auto translated = [](const QString& key) { return SaveText(key.toLatin1().constData()); };
    if (!dialog->windowTitle().isEmpty()) dialog->setWindowTitle(translated(dialog->windowTitle()).remove(QLatin1Char('~')));
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty())
            label->setText(Mnemonic(translated(label->text())));
        else if (auto* button = qobject_cast<QAbstractButton*>(child); button && !button->text().isEmpty())
            button->setText(Mnemonic(translated(button->text())));
        else if (auto* group = qobject_cast<QGroupBox*>(child); group && !group->title().isEmpty())
            group->setTitle(Mnemonic(translated(group->title())));
    }
}

}  // namespace nalo
