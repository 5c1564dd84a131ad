// Names read from a volume (UCS-2) turned into the process code page. The code page is
// chosen once, at the first volume open; each thread converts with its own conversion
// object, made at its first name and freed when the thread ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace readers {

constexpr std::size_t kNameBufferSize = 1024;

// Chooses the process code page and checks that a conversion to it exists, unless that
// was done already (then 85). Thread-safe.
std::uint32_t PrepareConversion();

// A name that does not fit the buffer even as UTF-8 (cut at a letter's end, with a
// diagnostic line).
constexpr std::uint32_t kNameCut = 111;

// Converts a zero-terminated UCS-2 string into a kNameBufferSize buffer, falling back on
// the code page tables of 437, 850, 865 and 866 when the conversion fails, and then (in
// the C locale, or any code page that cannot show one of its letters, or before a
// conversion was prepared) on the whole name in UTF-8. Thread-safe. Returns 0, or
// kNameCut when even that did not fit.
std::uint32_t ConvertName(const std::uint16_t* name, char* buffer);

// The name in UTF-8 (surrogate pairs joined, a lone surrogate as U+FFFD) into `room`
// bytes: 0, or kNameCut with a diagnostic line when it had to be cut at a letter's end.
std::uint32_t WriteAsUtf8(const std::uint16_t* name, std::size_t length, char* buffer, std::size_t room);

// The process code page the conversion was prepared for (0 before or when unknown).
std::uint32_t ConversionCodePage();

// Converts with a given fallback table only (exposed for tests of the table path).
std::uint32_t ConvertWithTable(const std::uint16_t* name, std::size_t length, const std::uint16_t* table,
                               char* buffer, std::size_t room);

}  // namespace readers
