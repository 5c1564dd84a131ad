// Formatted language texts, bytes from a volume as text, and the text field of the
// viewer windows.
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <span>

#include "text_format.h"
#include "transfer_rate.h"

class QPlainTextEdit;
class QWidget;

namespace nalo {

// The text of a key that is a printf-style format, formatted with `args`.
QString WindowTextFormatted(const char* key, std::initializer_list<FormatArg> args);
// Bytes read from a volume as text: UTF-8 when they are valid UTF-8, else the OS/2 code
// page 850 (its texts, names and attributes were written in it).
QString VolumeText(std::span<const std::uint8_t> bytes);

// A progress dialog's line of bytes: "12.5 MiB of 40.0 MiB, 8.21 MiB/s, 0:04 left"; the
// speed and the time left once they are known, and only while the work runs.
QString TransferLine(const TransferRate& rate, std::uint64_t done, std::uint64_t total, bool running);

// The viewers' read-only text field: fixed pitch, lines not wrapped.
QPlainTextEdit* ReadOnlyTextField(QWidget* parent, const char* objectName);

}  // namespace nalo
