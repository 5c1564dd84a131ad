// SHA-256 of bytes as lower-case hex, as the fixture manifests record them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace testing_support
