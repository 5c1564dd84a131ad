// A scratch buffer of zeroed bytes, freed when it goes out of scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nalo {

class afbuf {
public:
    explicit afbuf(std::size_t size) : bytes_(size, 0) {}
    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace nalo
