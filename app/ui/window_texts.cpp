/*
 * Turns language texts, volume bytes and transfer figures into strings for the windows, and builds
 * their fixed-pitch text field.
 */
#include "window_texts.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QStringDecoder>

#include "text_format.h"

namespace nalo {
QString WindowTextFormatted(const char* key, std::initializer_list<FormatArg> args) {
    return QString::fromUtf8(FormatText(key, args).str());
}

QString VolumeText(std::span<const std::uint8_t> bytes) {
    const QByteArrayView view(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes. hasError is meaningful only after decode has run.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError()) return text;
    QStringDecoder cp850("IBM850");
    if (cp850.isValid()) return cp850.decode(view);
    // Reached when Qt has no converter for the code page. Latin-1 accepts any byte, though letters
    // above 0x7F may come out differently.
    return QString::fromLatin1(view);
}

QString TransferLine(const TransferRate& rate, std::uint64_t done, std::uint64_t total, bool running) {
    // Read once, so that the speed and the time left refer to the same moment.
    const auto now = TransferRate::Clock::now();
    QString text = WindowTextFormatted("FSP_BYTES_DONE", {ByteAmountText(done), ByteAmountText(total)});
    const std::optional<double> speed = rate.bytesPerSecond(done, now);
    if (!speed || !running) return text;
    text += QStringLiteral(", ") + WindowTextFormatted("FSP_SPEED", {ByteAmountText(static_cast<std::uint64_t>(*speed))});
    if (std::optional<std::chrono::seconds> left = rate.remaining(done, total, now))
        text += QStringLiteral(", ") + WindowTextFormatted("FSP_TIME_LEFT", {DurationText(*left)});
    return text;
}

// A given parent owns the field and deletes it.
QPlainTextEdit* ReadOnlyTextField(QWidget* parent, const char* objectName) {
    auto* field = new QPlainTextEdit(parent);
    field->setObjectName(objectName);
    field->setReadOnly(true);
    field->setLineWrapMode(QPlainTextEdit::NoWrap);
    field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return field;
}

}  // namespace nalo
