// A volume held in memory, for tests (and fuzzing) of a reader's internals: the
// context's sector reads come from a byte vector that a test may patch first.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "volume_records.h"

namespace testing_support {

class MemoryVolume {
public:
    explicit MemoryVolume(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
        std::memset(&volume_, 0, sizeof volume_);
        std::memset(&binding_, 0, sizeof binding_);
        volume_.binding = &binding_;
        volume_.readSectors = Read;
        volume_.spare = 0;
        instance() = this;
    }
    static MemoryVolume FromFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return MemoryVolume(std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)), {}));
    }
    ~MemoryVolume() {
        if (instance() == this) instance() = nullptr;
    }
    MemoryVolume(MemoryVolume&& other) noexcept : bytes_(std::move(other.bytes_)) {
        volume_ = other.volume_;
        binding_ = other.binding_;
        volume_.binding = &binding_;
        failing_ = other.failing_;
        instance() = this;
    }

    VolumeContext* context() { return &volume_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::uint64_t reads() const { return reads_; }
    // Every later read that covers this byte fails as a bad sector does (23).
    void failReadsOf(std::uint64_t offset) { failing_ = offset; }

    template <typename T>
    void put(std::uint64_t at, T value) {
        for (std::size_t i = 0; i < sizeof(T); ++i) bytes_.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
    template <typename T>
    T get(std::uint64_t at) const {
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(bytes_.at(at + i)) << (8 * i));
        return value;
    }

private:
    // One volume at a time: the sector-read function has no room for a pointer of ours.
    static MemoryVolume*& instance() {
        static MemoryVolume* current = nullptr;
        return current;
    }
    static std::uint32_t Read(VolumeContext*, std::uint64_t offset, std::uint32_t length, void* buffer, std::uint32_t) {
        MemoryVolume* self = instance();
        if (offset % 512 != 0 || length % 512 != 0) return 87;
        if (offset > self->bytes_.size() || length > self->bytes_.size() - offset) return 87;
        if (self->failing_ >= offset && self->failing_ - offset < length) return 23;
        ++self->reads_;
        std::memcpy(buffer, self->bytes_.data() + offset, length);
        return 0;
    }

    std::vector<std::uint8_t> bytes_;
    VolumeContext volume_;
    ReaderBinding binding_;
    std::uint64_t reads_ = 0;
    std::uint64_t failing_ = UINT64_MAX;
};

}  // namespace testing_support
