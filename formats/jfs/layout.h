// Where a JFS aggregate keeps its fixed structures, and the two small descriptors that
// every other structure embeds: the extent descriptor and the data descriptor.
#pragma once

#include <cstdint>
#include <optional>

#include "little_endian.h"

namespace jfs {

constexpr std::uint64_t kPrimarySuperblockAt = 0x8000;
constexpr std::uint64_t kAggregateInodeTableAt = 0xB000;
constexpr std::uint64_t kSecondarySuperblockAt = 0xF000;
constexpr std::uint32_t kPageSize = 4096;
constexpr std::uint32_t kInodeSize = 512;
constexpr std::uint32_t kHardwareBlockSize = 512;
constexpr std::uint32_t kFilesetInode = 16;   // aggregate inode whose data is the inode map
constexpr std::uint32_t kRootDirectory = 2;
constexpr std::uint32_t kInodesPerIag = 4096;
constexpr std::uint32_t kInodesPerExtent = 32;
constexpr std::uint32_t kExtentsPerIag = 128;
// The fileset inode in the primary aggregate inode table.
constexpr std::uint64_t kFilesetInodeAt = kAggregateInodeTableAt + kFilesetInode * kInodeSize;

// Extent descriptor (8 bytes): 24-bit length, 40-bit aggregate block address.
struct Extent {
    std::uint32_t length = 0;
    std::uint64_t address = 0;
    bool present() const { return length != 0; }
    // The two 32-bit words as stored: length with the address's high byte, then the
    // address's low word.
    std::uint32_t lengthWord() const { return length | static_cast<std::uint32_t>(address >> 32) << 24; }
    std::uint32_t addressWord() const { return static_cast<std::uint32_t>(address); }
};

// The 40-bit block address whose high byte sits at `highAt` and low word at `lowAt`.
inline std::optional<std::uint64_t> Address40(const platform::ByteView& bytes, std::size_t highAt,
                                              std::size_t lowAt) {
    auto high = bytes.u8(highAt);
    auto low = bytes.u32(lowAt);
    if (!high || !low) return std::nullopt;
    return std::uint64_t{*high} << 32 | *low;
}

inline std::optional<Extent> DecodeExtent(const platform::ByteView& bytes, std::size_t at) {
    auto lengthAndHigh = bytes.u32(at);
    auto address = Address40(bytes, at + 3, at + 4);
    if (!lengthAndHigh || !address) return std::nullopt;
    return Extent{*lengthAndHigh & 0xFFFFFF, *address};
}

// Data descriptor (16 bytes) of the extended-attribute and ACL areas.
struct DataDescriptor {
    static constexpr std::uint8_t kInline = 0x40;
    static constexpr std::uint8_t kExtent = 0x20;
    static constexpr std::uint8_t kSeparateFile = 0x10;
    std::uint8_t flag = 0;
    std::uint32_t size = 0;
    Extent extent;
};

inline std::optional<DataDescriptor> DecodeDataDescriptor(const platform::ByteView& bytes, std::size_t at) {
    auto flag = bytes.u8(at);
    auto size = bytes.u32(at + 4);
    auto extent = DecodeExtent(bytes, at + 8);
    if (!flag || !size || !extent) return std::nullopt;
    return DataDescriptor{*flag, *size, *extent};
}

}  // namespace jfs
