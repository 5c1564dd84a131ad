/*
 * Looks up language texts for the main program's windows and turns volume bytes into strings.
 * TranslateWindow treats the text a widget already has as its key and replaces it in place.
 */
#include "window_texts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QStringDecoder>
#include <QTabWidget>
#include <QWidget>

#include "error_box.h"
#include "language.h"

namespace nalo {
namespace {

// The order matters: "~Save & exit" first becomes "~Save && exit", then "&Save && exit". The other
// way round, the mnemonic's own & would be doubled and shown as a character.
QString Mnemonic(QString text) { return text.replace('&', "&&").replace('~', '&'); }

}  // namespace

QString WindowText(const char* key) { return QString::fromUtf8(GetTextString(key).str()); }

QString WindowTextFormatted(const char* key, std::initializer_list<FormatArg> args) {
    return QString::fromUtf8(FormatText(key, args).str());
}

void TranslateWindow(QWidget* window) {
    auto translated = [](const QString& text) {
        t_string found;
        // The user's table is asked first, then the defaults; a text in neither is returned
        // unchanged, without the mnemonic conversion.
        if (text.isEmpty() || !FindInTable(Languages().user(), text.toLatin1().constData(), found))
            if (text.isEmpty() || !FindInTable(Languages().defaults(), text.toLatin1().constData(), found)) return text;
        return Mnemonic(QString::fromUtf8(found.str()));
    };
    // A title has no mnemonics and would show the & itself.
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
    // A lone byte 0x81, for example, is not valid UTF-8 and is read as ü in code page 850.
    if (!utf8.hasError()) return text;
    QStringDecoder cp850("IBM850");
    if (cp850.isValid()) return cp850.decode(view);
    return QString::fromLatin1(view);
}

void ShowLibraryError(QWidget* owner, std::uint32_t code) { ShowErrorBox(owner, code); }

}  // namespace nalo
