// Little-endian field access over a bounded view of bytes read from a volume.
// Every read checks offset + width against the view and fails instead of reading past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

class ByteView {
public:
    ByteView() = default;
    ByteView(const void* data, std::size_t size)
        : bytes_(static_cast<const std::uint8_t*>(data), size) {}
    explicit ByteView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    const std::uint8_t* data() const { return bytes_.data(); }

    bool contains(std::size_t offset, std::size_t width) const {
        return offset <= bytes_.size() && width <= bytes_.size() - offset;
    }
    // The sub-view [offset, offset + width), or nothing when it does not fit.
    std::optional<ByteView> sub(std::size_t offset, std::size_t width) const {
        if (!contains(offset, width)) return std::nullopt;
        return ByteView(bytes_.subspan(offset, width));
    }

    std::optional<std::uint8_t> u8(std::size_t offset) const { return read<std::uint8_t>(offset); }
    std::optional<std::uint16_t> u16(std::size_t offset) const { return read<std::uint16_t>(offset); }
    std::optional<std::uint32_t> u32(std::size_t offset) const { return read<std::uint32_t>(offset); }
    std::optional<std::uint64_t> u64(std::size_t offset) const { return read<std::uint64_t>(offset); }

private:
    template <typename T>
    std::optional<T> read(std::size_t offset) const {
        if (!contains(offset, sizeof(T))) return std::nullopt;
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(static_cast<T>(bytes_[offset + i]) << (8 * i));
        return value;
    }

    std::span<const std::uint8_t> bytes_;
};

template <typename T>
void StoreLe(std::uint8_t* target, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) target[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <typename T>
T LoadLe(const std::uint8_t* source) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(source[i]) << (8 * i));
    return value;
}

}  // namespace platform
