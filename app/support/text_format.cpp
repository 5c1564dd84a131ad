#include "text_format.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "language.h"

namespace nalo {
namespace {

struct Conversion {
    std::size_t begin, end;  // the whole "%...x" span
    std::string flags;       // flags, width and precision, digits only
    char letter;
};

// Widths and precisions of a language text stay small (a text is one line of a window).
bool ModestWidths(const std::string& spec) {
    std::size_t digits = 0;
    for (char c : spec) {
        digits = std::isdigit(static_cast<unsigned char>(c)) ? digits + 1 : 0;
        if (digits > 3) return false;
    }
    return true;
}

// Whether `c` is one of the characters of `set`: a zero byte never is (strchr would find
// the set's own terminator).
bool Among(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Splits a format into conversions; false for one this formatting does not take.
bool ParseConversions(const std::string& format, std::vector<Conversion>& conversions) {
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        std::size_t begin = i++;
        if (i < format.size() && format[i] == '%') continue;
        std::size_t specStart = i;
        while (i < format.size() && Among("-+ #0", format[i])) ++i;
        while (i < format.size() && (std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '.')) ++i;
        std::string spec = format.substr(specStart, i - specStart);
        if (!ModestWidths(spec)) return false;
        while (i < format.size() && Among("hlLqjzt", format[i])) ++i;
        if (i >= format.size()) return false;
        char letter = format[i];
        if (!Among("diouxXcs", letter)) return false;
        conversions.push_back({begin, i + 1, spec, letter});
    }
    return true;
}

char KindOf(char letter) { return letter == 's' ? 's' : 'd'; }

unsigned long long UnsignedOf(const FormatArg& value) {
    unsigned long long bits = static_cast<unsigned long long>(value.integer());
    return value.integer() < 0 ? bits & 0xFFFFFFFFull : bits;
}

// Appends a literal part of a format, "%%" as one '%'.
void AppendLiteral(std::string& result, const std::string& format, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        result.push_back(format[i]);
        if (format[i] == '%' && i + 1 < end && format[i + 1] == '%') ++i;
    }
}

}  // namespace

bool FormatConversions(const std::string& format, std::string& kinds) {
    std::vector<Conversion> conversions;
    if (!ParseConversions(format, conversions)) return false;
    kinds.clear();
    for (const Conversion& conversion : conversions) kinds.push_back(KindOf(conversion.letter));
    return true;
}

bool FormatChecked(const std::string& format, std::initializer_list<FormatArg> args, std::string& result) {
    std::vector<Conversion> conversions;
    if (!ParseConversions(format, conversions) || conversions.size() != args.size()) return false;
    const FormatArg* arg = args.begin();
    for (const Conversion& conversion : conversions) {
        bool wantsText = KindOf(conversion.letter) == 's';
        if (wantsText != (arg->kind() == FormatArg::Kind::Text)) return false;
        ++arg;
    }
    result.clear();
    std::size_t position = 0;
    arg = args.begin();
    for (const Conversion& conversion : conversions) {
        AppendLiteral(result, format, position, conversion.begin);
        std::string spec = "%" + conversion.flags;
        const FormatArg& value = *arg;
        auto print = [&](char* buffer, std::size_t size) {
            switch (conversion.letter) {
            case 's': return std::snprintf(buffer, size, (spec + 's').c_str(), value.text().c_str());
            case 'c': return std::snprintf(buffer, size, (spec + 'c').c_str(), static_cast<int>(value.integer()));
            case 'd':
            case 'i': return std::snprintf(buffer, size, (spec + "lld").c_str(), value.integer());
            default:
                // An unsigned conversion of a negative value shows its low 32 bits, as the
                // 32-bit word the text was written for would.
                return std::snprintf(buffer, size, (spec + "ll" + conversion.letter).c_str(), UnsignedOf(value));
            }
        };
        int length = print(nullptr, 0);
        if (length < 0) return false;
        std::vector<char> piece(static_cast<std::size_t>(length) + 1);
        print(piece.data(), piece.size());
        result.append(piece.data(), static_cast<std::size_t>(length));
        position = conversion.end;
        ++arg;
    }
    AppendLiteral(result, format, position, format.size());
    return true;
}

t_string FormatText(const char* key, std::initializer_list<FormatArg> args) {
    std::string result;
    t_string text;
    if (FindInTable(Languages().user(), key, text) && !text.empty() && FormatChecked(text.str(), args, result))
        return t_string(result);
    if (FindInTable(Languages().defaults(), key, text) && !text.empty() && FormatChecked(text.str(), args, result))
        return t_string(result);
    return t_string(key);
}

}  // namespace nalo
