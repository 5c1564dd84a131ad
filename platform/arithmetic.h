// Arithmetic on sizes read from a volume, where a value near the top of its range must
// not wrap around.
#pragma once

#include <cstdint>

namespace platform {

// a / b rounded up, for any a (b > 0).
constexpr std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace platform
