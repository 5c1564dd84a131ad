/*
 * Decodes cluster geometry and the MFT's start from a boot sector, and turns its size fields into
 * bytes.
 */
#include "boot_sector.h"

namespace ntfs {

std::uint64_t BootSector::sizeFromField(std::uint32_t raw) const {
    std::uint8_t value = static_cast<std::uint8_t>(raw);
    if (value < 128) return value * clusterSize();
    // The raw value 246 gives shift 10, so 1024 bytes; a shift of 32 or more gives 0.
    unsigned shift = 256u - value;
    return shift < 32 ? std::uint64_t{1} << shift : 0;
}

std::optional<BootSector> DecodeBootSector(const platform::ByteView& sector) {
    if (!sector.contains(0, 512)) return std::nullopt;
    BootSector boot;
    boot.bytesPerSector = *sector.u16(11);
    boot.sectorsPerCluster = *sector.u8(13);
    boot.totalSectors = *sector.u64(40);
    boot.mftCluster = *sector.u64(48);
    boot.recordClustersRaw = *sector.u32(64);
    boot.indexClustersRaw = *sector.u32(68);
    return boot;
}

int Log2Exact(std::uint64_t value) {
    // A power of two has a single bit set, which value & (value - 1) clears.
    if (value == 0 || (value & (value - 1)) != 0) return -1;
    int log = 0;
    while ((std::uint64_t{1} << log) != value) ++log;
    return log;
}

}  // namespace ntfs
