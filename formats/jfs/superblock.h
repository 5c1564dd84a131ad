// The JFS superblock (one page at 0x8000, a copy at 0xF000): the fields the readers,
// the rescue program and the superblock tool use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "layout.h"

namespace jfs {

struct Superblock {
    static constexpr std::size_t kUsedBytes = 168;
    static constexpr std::uint32_t kDirectoryIndex = 0x00200000;  // leaf head slots hold an index
    // The two fields a tool may write back: the next-boot check state and the state of
    // the fsck service log.
    static constexpr std::size_t kStateAt = 0x28;
    static constexpr std::size_t kFsckLogAt = 0x64;

    std::uint32_t version = 0;
    std::uint64_t aggregateSize = 0;   // hardware blocks
    std::uint32_t blockSize = 0;
    std::int16_t l2BlockSize = 0;
    std::uint16_t l2BlockToHardware = 0;
    std::uint32_t hardwareBlockSize = 0;
    std::uint16_t l2HardwareBlockSize = 0;
    std::uint32_t allocationGroupSize = 0;
    std::uint32_t flags = 0;
    std::uint32_t state = 0;
    std::uint32_t compressed = 0;
    Extent secondaryInodeTable;
    Extent secondaryInodeMap;
    std::uint32_t logDevice = 0;
    std::uint32_t logSerial = 0;
    Extent inlineLog;
    Extent fsckWorkSpace;
    std::uint32_t lastUpdate = 0;      // seconds
    std::uint32_t lastUpdateNanoseconds = 0;
    std::uint32_t fsckLogBlocks = 0;
    std::uint8_t fsckLog = 0;
    std::string volumeName;            // 11 characters, as stored
    std::uint64_t extendNewSize = 0;
    Extent extendFsckWorkSpace;
    Extent extendLog;
    std::uint8_t attached = 0;
    std::uint64_t userBlocks = 0;      // 1K blocks
    std::uint64_t reservedBlocks = 0;
    std::uint64_t freeUserBlocks = 0;

    bool indexedDirectories() const { return (flags & kDirectoryIndex) != 0; }
    static bool ValidBlockSize(std::uint32_t size) {
        return size == 512 || size == 1024 || size == 2048 || size == 4096;
    }
};

// True when the bytes start with the "JFS1" magic.
bool HasSuperblockMagic(const platform::ByteView& bytes);

// Decodes the first kUsedBytes of a superblock; nothing when the magic is wrong or the
// bytes are too few.
std::optional<Superblock> DecodeSuperblock(const platform::ByteView& bytes);

// The same fields whatever the magic says, to show what a damaged copy holds.
std::optional<Superblock> DecodeSuperblockFields(const platform::ByteView& bytes);

// Sets the check state of a superblock image in place, and the fsck service log state
// when one is given; false when the bytes are too few to hold them.
bool StoreCheckState(std::uint8_t* bytes, std::size_t size, std::uint32_t state,
                     std::optional<std::uint8_t> fsckLog = std::nullopt);

}  // namespace jfs
