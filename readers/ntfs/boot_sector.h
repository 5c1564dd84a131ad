// The NTFS boot sector: geometry of clusters, file records and index records, and where
// the MFT starts.
#pragma once

#include <cstdint>
#include <optional>

#include "little_endian.h"

namespace ntfs {

struct BootSector {
    std::uint16_t bytesPerSector = 0;
    std::uint8_t sectorsPerCluster = 0;
    std::uint64_t totalSectors = 0;
    std::uint64_t mftCluster = 0;
    std::uint32_t recordClustersRaw = 0;
    std::uint32_t indexClustersRaw = 0;

    std::uint64_t clusterSize() const { return std::uint64_t{bytesPerSector} * sectorsPerCluster; }
    // A field below 128 counts clusters; 128 or more is 2 to the power (256 - value) bytes.
    std::uint64_t sizeFromField(std::uint32_t raw) const;
    std::uint64_t recordSize() const { return sizeFromField(recordClustersRaw); }
    std::uint64_t indexRecordSize() const { return sizeFromField(indexClustersRaw); }
};

std::optional<BootSector> DecodeBootSector(const platform::ByteView& sector);

// log2 of a power of two; -1 for anything else.
int Log2Exact(std::uint64_t value);

}  // namespace ntfs
