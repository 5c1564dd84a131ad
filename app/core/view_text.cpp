#include "view_text.h"

#include <cstdio>

namespace nalo {

void SanitizeViewText(std::uint8_t* buffer, std::size_t length) {
    std::size_t column = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (buffer[i] == 0x00 || buffer[i] == 0xFF) buffer[i] = ' ';
        if (buffer[i] == '\n') {
            column = 0;
        } else if (column > kViewLineLimit) {
            buffer[i] = '\n';
            column = 0;
        }
        ++column;
    }
}

std::string HexDump(std::span<const std::uint8_t> bytes, std::uint64_t firstOffset) {
    constexpr std::size_t kPerLine = 16;
    std::string out;
    out.reserve((bytes.size() / kPerLine + 1) * 78);
    char field[32];
    for (std::size_t line = 0; line < bytes.size(); line += kPerLine) {
        std::snprintf(field, sizeof field, "%08llx  ", static_cast<unsigned long long>(firstOffset + line));
        out += field;
        std::string characters;
        for (std::size_t i = 0; i < kPerLine; ++i) {
            if (line + i < bytes.size()) {
                const std::uint8_t byte = bytes[line + i];
                std::snprintf(field, sizeof field, "%02x ", byte);
                out += field;
                characters += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
            } else {
                out += "   ";
            }
            if (i == kPerLine / 2 - 1) out += ' ';
        }
        out += " ";
        out += characters;
        out += '\n';
    }
    return out;
}

bool LooksLikeText(std::span<const std::uint8_t> bytes) {
    std::size_t control = 0;
    for (std::uint8_t byte : bytes)
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\f' && byte != '\r') || byte == 0x7F) ++control;
    // A few stray control bytes do not make a text binary.
    return control * 100 <= bytes.size() * 2;
}

}  // namespace nalo
