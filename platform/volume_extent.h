// How much of an open volume its device holds, kept in the binding's geometry block: the
// device layer writes the bytes from the volume's first byte to the device's end, the
// reader the volume's own size from its superblock or boot sector. A copy cut short (an
// image whose copy stopped, a partition smaller than its file system) is told apart from
// a damaged structure by these two numbers.
#pragma once

#include <cstdint>

#include "little_endian.h"
#include "volume_records.h"

namespace platform {

struct VolumeExtent {
    std::uint64_t presentBytes = 0;  // 0: not known (no device opened)
    std::uint64_t claimedBytes = 0;  // 0: the reader has not said
    bool isShort() const { return presentBytes != 0 && presentBytes < claimedBytes; }
};

inline VolumeExtent LoadVolumeExtent(const ReaderBinding& binding) {
    return {LoadLe<std::uint64_t>(binding.driveGeometry + DRIVE_GEOMETRY_DEVICE_BYTES_AT),
            LoadLe<std::uint64_t>(binding.driveGeometry + DRIVE_GEOMETRY_VOLUME_BYTES_AT)};
}

inline void StoreDeviceBytes(ReaderBinding& binding, std::uint64_t bytes) {
    StoreLe(binding.driveGeometry + DRIVE_GEOMETRY_DEVICE_BYTES_AT, bytes);
}

inline void StoreClaimedBytes(ReaderBinding& binding, std::uint64_t bytes) {
    StoreLe(binding.driveGeometry + DRIVE_GEOMETRY_VOLUME_BYTES_AT, bytes);
}

}  // namespace platform
