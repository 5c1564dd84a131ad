#pragma once

#include <cstdint>

namespace readers {

// 128 UCS-2 values for the bytes 0x80-0xFF of code page 437, 850, 865 or 866;
// nullptr for any other code page.
const std::uint16_t* FallbackTableOf(std::uint32_t codePage);

}  // namespace readers
