// What the viewers do to bytes read from a volume before they show them. Plain logic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace nalo {

// Lines are broken after this many characters.
constexpr std::size_t kViewLineLimit = 300;

// In place: every NUL and 0xFF byte becomes a blank, and a byte that would make a line
// longer than kViewLineLimit characters (301 at the start of the buffer) is overwritten
// by a line feed. Other bytes, control characters too, stay.
void SanitizeViewText(std::uint8_t* buffer, std::size_t length);

// Lines of 16 bytes: the offset (8 hex digits, from `firstOffset`), the bytes in hex,
// then the bytes as characters ('.' for anything outside printable ASCII).
std::string HexDump(std::span<const std::uint8_t> bytes, std::uint64_t firstOffset = 0);

// Whether bytes read from a file look like text rather than binary data: few control
// characters besides tab, line feed, form feed and carriage return.
bool LooksLikeText(std::span<const std::uint8_t> bytes);

}  // namespace nalo
