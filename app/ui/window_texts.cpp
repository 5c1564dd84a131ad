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
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError()) return text;
    QStringDecoder cp850("IBM850");
    if (cp850.isValid()) return cp850.decode(view);
    return QString::fromLatin1(view);
}

QPlainTextEdit* ReadOnlyTextField(QWidget* parent, const char* objectName) {
    auto* field = new QPlainTextEdit(parent);
    field->setObjectName(objectName);
    field->setReadOnly(true);
    field->setLineWrapMode(QPlainTextEdit::NoWrap);
    field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return field;
}

}  // namespace nalo
