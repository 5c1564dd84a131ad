// Formatted language texts and bytes from a volume as text, for the viewer windows.
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <span>

#include "text_format.h"

namespace nalo {

// The text of a key that is a printf-style format, formatted with `args`.
QString WindowTextFormatted(const char* key, std::initializer_list<FormatArg> args);
// Bytes read from a volume as text: UTF-8 when they are valid UTF-8, else the OS/2 code
// page 850 (its texts, names and attributes were written in it).
QString VolumeText(std::span<const std::uint8_t> bytes);

}  // namespace nalo
