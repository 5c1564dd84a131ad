// The language texts of the viewer windows and the error box they show for a library
// result code, as Qt strings.
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <span>

#include "text_format.h"

class QWidget;

namespace nalo {

// The text of a language key (the key itself when the language files lack it).
QString WindowText(const char* key);
// The text of a key that is a printf-style format, formatted with `args`.
QString WindowTextFormatted(const char* key, std::initializer_list<FormatArg> args);
// Replaces the language keys that the window's title, labels, buttons, group boxes and
// tabs hold by their texts ("~" marks the mnemonic).
void TranslateWindow(QWidget* window);
// Bytes read from a volume as text: UTF-8 when they are valid UTF-8, else the OS/2 code
// page 850 (its texts, names and attributes were written in it).
QString VolumeText(std::span<const std::uint8_t> bytes);

// The error box for a result code of the library.
void ShowLibraryError(QWidget* owner, std::uint32_t code);

}  // namespace nalo
