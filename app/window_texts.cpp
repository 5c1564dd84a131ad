#include "window_texts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QStringDecoder>
#include <QTabWidget>
#include <QWidget>

#include <map>
#include <string>

namespace nalo {
namespace {

// Stand-in until the application's language tables are linked in.
const std::map<std::string, QString>& Texts() {
    static const std::map<std::string, QString> texts = {
        {"VDF_VIEW_DELETED_FILE", "View deleted file - inode %u%.0u"},
        {"VDF_FIRST_KB", "(first %d KB shown)"},
        {"VED_VIEW_EA", "Extended attributes - inode %u%.0u"},
        {"VED_FORMATTED", "Formatted"},
        {"VED_FORMATTED_STAT", "The extended attributes, one by one"},
        {"VED_RAW", "Raw"},
        {"VED_RAW_STAT", "The extended attributes as stored, byte by byte"},
        {"VED_EA_LIST", "Extended attributes:"},
        {"VED_EA_CONTENT", "Content:"},
        {"CSP_SEARCH", "Searching contents"},
        {"CSP_SABORT", "~Abort"},
        {"CSP_SEARCHING", "Searching inode %u%.0u: %d of %d files searched, %d found"},
        {"VDF_SHOW_TEXT", "~Text"},
        {"VDF_SHOW_HEX", "~Hex"},
        {"VDF_SHOW_PICTURE", "~Picture"},
        {"AD_ABOUT", "About Nalo"},
        {"AD_DESCRIPTION", "Finds deleted and unreachable files on JFS and NTFS volumes and copies them out."},
        {"AD_OK", "~OK"},
    };
    return texts;
}

QString Mnemonic(QString text) { return text.replace('&', "&&").replace('~', '&'); }

}  // namespace

QString WindowText(const char* key) {
    auto found = Texts().find(key);
    return found == Texts().end() ? QString::fromLatin1(key) : found->second;
}

QString WindowTextFormatted(const char* key, std::initializer_list<long long> numbers) {
    const QString format = WindowText(key);
    QString out;
    auto next = numbers.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < format.size() && !format[end].isLetter()) ++end;
        const QString spec = format.mid(i + 1, end - i - 1);
        const long long value = next != numbers.end() ? *next++ : 0;
        if (spec != ".0") out += QString::number(value);
        i = end;
    }
    return out;
}

void TranslateWindow(QWidget* window) {
    auto translated = [](const QString& text) {
        const QString found = WindowText(text.toLatin1().constData());
        return found == text ? text : Mnemonic(found);
    };
    if (!window->windowTitle().isEmpty()) window->setWindowTitle(translated(window->windowTitle()).remove('&'));
    for (QLabel* label : window->findChildren<QLabel*>()) label->setText(translated(label->text()));
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) button->setText(translated(button->text()));
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) group->setTitle(translated(group->title()));
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i) tabs->setTabText(i, translated(tabs->tabText(i)));
}

QString VolumeText(std::span<const std::uint8_t> bytes) {
    const QByteArrayView view(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError()) return text;
    QStringDecoder cp850("IBM850");
    if (cp850.isValid()) return cp850.decode(view);
    return QString::fromLatin1(view);
}

void ShowLibraryError(QWidget* owner, std::uint32_t code) {
    QMessageBox::critical(owner, QString(), QStringLiteral("Error %1").arg(code, 0, 16));
}

}  // namespace nalo
