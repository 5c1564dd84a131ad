// Formatting of the language texts that are printf-style formats. The conversions of
// a text are checked against the arguments before anything is formatted, so a
// hand-edited language file with a wrong %s or %d cannot crash the application: such a
// text falls back to the default file's, and when that does not fit either, to the key.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "t_string.h"

namespace nalo {

class FormatArg {
public:
    enum class Kind { Integer, Text };
    FormatArg(int value) : kind_(Kind::Integer), integer_(value) {}                // NOLINT
    FormatArg(unsigned value) : kind_(Kind::Integer), integer_(value) {}           // NOLINT
    FormatArg(long value) : kind_(Kind::Integer), integer_(value) {}               // NOLINT
    FormatArg(unsigned long value) : kind_(Kind::Integer), integer_(static_cast<long long>(value)) {}  // NOLINT
    FormatArg(long long value) : kind_(Kind::Integer), integer_(value) {}          // NOLINT
    FormatArg(unsigned long long value) : kind_(Kind::Integer), integer_(static_cast<long long>(value)) {}  // NOLINT
    FormatArg(const char* text) : kind_(Kind::Text), text_(text ? text : "") {}    // NOLINT
    FormatArg(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}     // NOLINT
    FormatArg(const t_string& text) : kind_(Kind::Text), text_(text.str()) {}      // NOLINT

    Kind kind() const { return kind_; }
    long long integer() const { return integer_; }
    const std::string& text() const { return text_; }

private:
    Kind kind_;
    long long integer_ = 0;
    std::string text_;
};

// The argument kinds a format text asks for, in order ('d' for an integer conversion,
// 's' for a text), or false when it holds a conversion this formatting does not take
// (a '*' width, %n, floating point, an unknown letter).
bool FormatConversions(const std::string& format, std::string& kinds);

// Formats `format` with `args` when its conversions match them; false otherwise.
bool FormatChecked(const std::string& format, std::initializer_list<FormatArg> args, std::string& result);

// The text of `key` formatted with `args`: the user table's text, else the default
// table's, else the key itself, whichever first fits the arguments.
t_string FormatText(const char* key, std::initializer_list<FormatArg> args);

}  // namespace nalo
