// The product strings: fixed in the program, never language keys.
#pragma once

namespace nalo {
inline constexpr const char* kProductName = "Nalo";
inline constexpr const char* kProductVersion = "2.31";
}  // namespace nalo
