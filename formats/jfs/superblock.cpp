/*
 * Turns the leading bytes of a JFS superblock into a Superblock and writes its check state back in
 * place. DecodeSuperblock tests the magic and hands on to DecodeSuperblockFields, which tests only
 * the length. Stored values come out without a range check, so callers must check them before
 * using them as sizes or shifts.
 */
#include "superblock.h"

#include <cstring>

namespace jfs {

bool HasSuperblockMagic(const platform::ByteView& bytes) {
    return bytes.contains(0, 4) && std::memcmp(bytes.data(), "JFS1", 4) == 0;
}

std::optional<Superblock> DecodeSuperblock(const platform::ByteView& bytes) {
    if (!HasSuperblockMagic(bytes)) return std::nullopt;
    return DecodeSuperblockFields(bytes);
}

bool StoreCheckState(std::uint8_t* bytes, std::size_t size, std::uint32_t state, std::optional<std::uint8_t> fsckLog) {
    // Tested before either write, so a false return leaves the image untouched.
    if (size < Superblock::kUsedBytes) return false;
    platform::StoreLe(bytes + Superblock::kStateAt, state);
    // Without a value the stored log byte stays as it was.
    if (fsckLog) bytes[Superblock::kFsckLogAt] = *fsckLog;
    return true;
}

std::optional<Superblock> DecodeSuperblockFields(const platform::ByteView& bytes) {
    // The last field is eight bytes at 0xA0 and ends at 168, exactly kUsedBytes; a field read
    // beyond it needs a larger constant.
    if (!bytes.contains(0, Superblock::kUsedBytes)) return std::nullopt;
    // Every offset below lies inside the kUsedBytes checked above.
    Superblock s;
    s.version = *bytes.u32(0x04);
    s.aggregateSize = *bytes.u64(0x08);
    s.blockSize = *bytes.u32(0x10);
    s.l2BlockSize = static_cast<std::int16_t>(*bytes.u16(0x14));
    s.l2BlockToHardware = *bytes.u16(0x16);
    s.hardwareBlockSize = *bytes.u32(0x18);
    s.l2HardwareBlockSize = *bytes.u16(0x1C);
    s.allocationGroupSize = *bytes.u32(0x20);
    s.flags = *bytes.u32(0x24);
    s.state = *bytes.u32(Superblock::kStateAt);
    s.compressed = *bytes.u32(0x2C);
    s.secondaryInodeTable = *DecodeExtent(bytes, 0x30);
    s.secondaryInodeMap = *DecodeExtent(bytes, 0x38);
    s.logDevice = *bytes.u32(0x40);
    s.logSerial = *bytes.u32(0x44);
    s.inlineLog = *DecodeExtent(bytes, 0x48);
    s.fsckWorkSpace = *DecodeExtent(bytes, 0x50);
    s.lastUpdate = *bytes.u32(0x58);
    s.lastUpdateNanoseconds = *bytes.u32(0x5C);
    s.fsckLogBlocks = *bytes.u32(0x60);
    s.fsckLog = *bytes.u8(Superblock::kFsckLogAt);
    // Taken by count, so zero bytes stay in the string; 0x65 plus 11 ends at 0x70, where the next
    // field starts.
    s.volumeName.assign(reinterpret_cast<const char*>(bytes.data()) + 0x65, 11);
    s.extendNewSize = *bytes.u64(0x70);
    s.extendFsckWorkSpace = *DecodeExtent(bytes, 0x78);
    s.extendLog = *DecodeExtent(bytes, 0x80);
    s.attached = *bytes.u8(0x88);
    s.userBlocks = *bytes.u64(0x90);
    s.reservedBlocks = *bytes.u64(0x98);
    s.freeUserBlocks = *bytes.u64(0xA0);
    return s;
}

}  // namespace jfs
