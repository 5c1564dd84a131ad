#include "devices.h"

#include <string>

#include "device_file.h"
#include "diagnostics.h"
#include "disks.h"
#include "little_endian.h"
#include "memory.h"
#include "result_codes.h"
#include "volume_extent.h"

namespace tessel {
namespace {

using platform::Diagnostic;

constexpr std::uint32_t kPhysicalSectorSize = 512;

// Kept in the binding while the volume is open: all a byte-offset read needs.
struct DeviceState {
    int fd = -1;
    std::uint64_t base = 0;         // byte offset of the volume on the device
    // ReadVolume stops at this limit, the end of the device; a partition entry carries no length
    // to check against.
    std::uint64_t deviceBytes = 0;  // size of the whole device
    std::uint32_t sectorSize = 512;
};

// Positions inside the 36-byte geometry block.
constexpr int kBytesPerSectorAt = 0;
// From here on the fields sit at odd positions (hidden sectors fill bytes 17 to 20, cylinders 31
// and 32), so they go through LoadLe and StoreLe rather than through a cast pointer.
constexpr int kSectorsPerTrackAt = 13;
constexpr int kHeadsAt = 15;
constexpr int kHiddenSectorsAt = 17;
constexpr int kCylindersAt = 31;

// Saturates instead of wrapping: 70000 cylinders become 65535, where a plain cast would give 4464.
std::uint16_t Clamp16(std::uint64_t value) { return value > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(value); }

DeviceState* StateOf(const VolumeContext* volume) {
    if (volume == nullptr || volume->binding == nullptr) return nullptr;
    return static_cast<DeviceState*>(volume->binding->deviceState);
}

std::uint32_t OpenDeviceFile(const char* drive, VolumeContext* volume, DeviceState& state) {
    if (volume->partition.diskNumber != 0) {
        if (volume->partition.partitionStart > UINT64_MAX / kPhysicalSectorSize) return ERROR_INVALID_PARAMETER;
        state.base = volume->partition.partitionStart * kPhysicalSectorSize;
        return platform::OpenPhysicalDisk(volume->partition.diskNumber, state.fd);
    }
    if (drive == nullptr) return ERROR_INVALID_DRIVE;
    // A partition of the whole disk (image or device) the path names.
    if (IsPartitionChosen(volume->partition)) {
        if (volume->partition.partitionStart > UINT64_MAX / kPhysicalSectorSize) return ERROR_INVALID_PARAMETER;
        state.base = volume->partition.partitionStart * kPhysicalSectorSize;
    }
    return platform::OpenReadOnly(drive, state.fd);
}

DriveGeometry GeometryOf(const VolumeContext* volume, const DeviceState& state) {
    platform::DiskGeometry disk = platform::QueryDiskGeometry(state.fd, state.deviceBytes);
    DriveGeometry geometry;
    geometry.sectorsPerTrack = Clamp16(disk.sectorsPerTrack);
    geometry.heads = Clamp16(disk.heads);
    geometry.cylinders = Clamp16(disk.cylinders);
    if (volume->partition.diskNumber != 0) {
        geometry.bytesPerSector = kPhysicalSectorSize;
    } else {
        geometry.bytesPerSector = Clamp16(state.sectorSize);
        std::uint64_t start = IsPartitionChosen(volume->partition) ? volume->partition.partitionStart
                                                                   : platform::QueryPartitionStart(state.fd);
        geometry.hiddenSectors = start > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(start);
    }
    return geometry;
}

}  // namespace

DriveGeometry LoadDriveGeometry(const ReaderBinding& binding) {
    const std::uint8_t* block = binding.driveGeometry;
    DriveGeometry geometry;
    geometry.bytesPerSector = platform::LoadLe<std::uint16_t>(block + kBytesPerSectorAt);
    geometry.sectorsPerTrack = platform::LoadLe<std::uint16_t>(block + kSectorsPerTrackAt);
    geometry.heads = platform::LoadLe<std::uint16_t>(block + kHeadsAt);
    geometry.hiddenSectors = platform::LoadLe<std::uint32_t>(block + kHiddenSectorsAt);
    geometry.cylinders = platform::LoadLe<std::uint16_t>(block + kCylindersAt);
    return geometry;
}

void StoreDriveGeometry(ReaderBinding& binding, const DriveGeometry& geometry) {
    std::uint8_t* block = binding.driveGeometry;
    platform::StoreLe(block + kBytesPerSectorAt, geometry.bytesPerSector);
    platform::StoreLe(block + kSectorsPerTrackAt, geometry.sectorsPerTrack);
    platform::StoreLe(block + kHeadsAt, geometry.heads);
    platform::StoreLe(block + kHiddenSectorsAt, geometry.hiddenSectors);
    platform::StoreLe(block + kCylindersAt, geometry.cylinders);
}

std::uint32_t OpenDevice(const char* drive, VolumeContext* volume, std::uint32_t* bytesPerSector) {
    if (volume == nullptr || volume->binding == nullptr) return ERROR_INVALID_PARAMETER;
    if (volume->binding->deviceState != nullptr) return ERROR_INVALID_PARAMETER;  // already open

    DeviceState opened;
    if (std::uint32_t code = OpenDeviceFile(drive, volume, opened)) return code;
    std::uint32_t code = platform::QueryDeviceSize(opened.fd, opened.deviceBytes);
    if (code != NO_ERROR) {
        platform::CloseFile(opened.fd);
        return code;
    }
    opened.sectorSize = volume->partition.diskNumber != 0 ? kPhysicalSectorSize
                                                          : platform::QuerySectorSize(opened.fd);
    if (volume->partition.diskNumber != 0) volume->volumeSize = 0;

    DriveGeometry geometry = GeometryOf(volume, opened);
    StoreDriveGeometry(*volume->binding, geometry);
    platform::StoreDeviceBytes(*volume->binding,
                               opened.deviceBytes > opened.base ? opened.deviceBytes - opened.base : 0);
    if (bytesPerSector != nullptr) *bytesPerSector = opened.sectorSize;

    auto* state = static_cast<DeviceState*>(platform::AllocBlock(sizeof(DeviceState)));
    if (state == nullptr) {
        platform::CloseFile(opened.fd);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *state = opened;
    volume->binding->deviceState = state;
    volume->deviceHandle = static_cast<std::uint32_t>(opened.fd);
    return NO_ERROR;
}

std::uint32_t ReadVolume(VolumeContext* volume, std::uint64_t offset, std::uint32_t length, void* buffer,
                         std::uint32_t /*reserved*/) {
    DeviceState* state = StateOf(volume);
    if (state == nullptr) return ERROR_INVALID_HANDLE;
    if (offset % state->sectorSize != 0 || length % state->sectorSize != 0) {
        Diagnostic("Internal Error: %s(%d): disk_offset or disk_count is wrong \n", "devices", 395);
        return ERROR_INVALID_PARAMETER;
    }
    if (length == 0) return NO_ERROR;
    if (buffer == nullptr) return ERROR_INVALID_PARAMETER;

    // Deliver what lies before the end of the device, then report the rest as missing.
    std::uint64_t available = 0;
    if (offset <= UINT64_MAX - state->base && state->base + offset < state->deviceBytes)
        available = state->deviceBytes - (state->base + offset);
    std::uint32_t wanted = available < length ? static_cast<std::uint32_t>(available) : length;

    platform::ReadResult result = platform::ReadAt(state->fd, state->base + offset, buffer, wanted);
    if (result.code != NO_ERROR) {
        Diagnostic("Internal error: %s(%d): error %d hfile %x\n", "devices", 444, static_cast<int>(result.code),
                   volume->deviceHandle);
        return result.code;
    }
    if (result.endOfFile || wanted < length) {
        Diagnostic("Internal error: %s(%d): too many sectors to r/w\n", "devices", 468);
        // Inside the volume's own size but past its device's end: the copy is short.
        const platform::VolumeExtent extent = platform::LoadVolumeExtent(*volume->binding);
        if (extent.isShort() && offset < extent.claimedBytes) return JTE_VOLUME_SHORT;
        return ERROR_INVALID_PARAMETER;
    }
    return NO_ERROR;
}

std::uint32_t CloseDevice(VolumeContext* volume) {
    if (volume == nullptr || volume->binding == nullptr) return ERROR_INVALID_HANDLE;
    ReaderBinding* binding = volume->binding;
    std::uint32_t code = ERROR_INVALID_HANDLE;
    // Without device state the code remains ERROR_INVALID_HANDLE, yet the reader block and the
    // binding are still released.
    if (auto* state = static_cast<DeviceState*>(binding->deviceState)) {
        code = platform::CloseFile(state->fd);
        platform::FreeBlock(state);
    }
    if (binding->readerBlock != nullptr) platform::FreeBlock(binding->readerBlock);
    platform::FreeBlock(binding);
    // OpenVolume refuses a context whose binding is set, so this is what lets it be opened again.
    volume->binding = nullptr;
    volume->deviceHandle = 0;
    return code;
}

std::uint32_t QueryPhysicalGeometry(std::uint32_t diskHandle, std::uint8_t block[16]) {
    int fd = static_cast<int>(diskHandle);
    std::uint64_t bytes = 0;
    if (std::uint32_t code = platform::QueryDeviceSize(fd, bytes)) return code;
    platform::DiskGeometry geometry = platform::QueryDiskGeometry(fd, bytes);
    for (int i = 0; i < 16; ++i) block[i] = 0;
    platform::StoreLe(block + 2, Clamp16(geometry.cylinders));
    platform::StoreLe(block + 4, Clamp16(geometry.heads));
    platform::StoreLe(block + 6, Clamp16(geometry.sectorsPerTrack));
    return NO_ERROR;
}

std::uint32_t ReadPhysicalSector(std::uint32_t diskHandle, std::uint64_t sector, void* buffer) {
    if (sector > UINT64_MAX / kPhysicalSectorSize) return ERROR_INVALID_PARAMETER;
    platform::ReadResult result =
        platform::ReadAt(static_cast<int>(diskHandle), sector * kPhysicalSectorSize, buffer, kPhysicalSectorSize);
    if (result.code != NO_ERROR) return result.code;
    // A sector cut short by the end of the disk counts as an error, so on 0 the buffer holds all
    // 512 bytes.
    return result.endOfFile ? ERROR_INVALID_PARAMETER : NO_ERROR;
}

}  // namespace tessel
