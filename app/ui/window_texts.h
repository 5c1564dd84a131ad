// Formatted language texts, bytes from a volume as text, and the text field of the
// viewer windows.
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <span>

#include "text_format.h"

class QPlainTextEdit;
class QWidget;

namespace nalo {

// The text of a key that is a printf-style format, formatted with `args`.
QString WindowTextFormatted(const char* key, std::initializer_list<FormatArg> args);
// Bytes read from a volume as text: UTF-8 when they are valid UTF-8, else the OS/2 code
// page 850 (its texts, names and attributes were written in it).
QString VolumeText(std::span<const std::uint8_t> bytes);

// The viewers' read-only text field: fixed pitch, lines not wrapped.
QPlainTextEdit* ReadOnlyTextField(QWidget* parent, const char* objectName);

}  // namespace nalo
