// The device layer: the only code of the library that touches a disk. Everything here
// reads; nothing opens a volume for writing.
#pragma once

#include <cstdint>
#include <mutex>

#include "volume_records.h"

namespace tessel {

// Geometry block kept in the binding (byte positions of the drive parameter block).
struct DriveGeometry {
    std::uint16_t bytesPerSector = 0;
    std::uint16_t sectorsPerTrack = 0;
    std::uint16_t heads = 0;
    std::uint32_t hiddenSectors = 0;
    std::uint16_t cylinders = 0;
};

DriveGeometry LoadDriveGeometry(const ReaderBinding& binding);
void StoreDriveGeometry(ReaderBinding& binding, const DriveGeometry& geometry);

// Whether the context names a partition: of physical disk diskNumber, or (diskNumber 0
// with a file-system name) of the whole disk the drive path names.
inline bool IsPartitionChosen(const PartitionEntry& partition) {
    return partition.diskNumber != 0 || partition.fileSystemName[0] != '\0';
}

// Opens the volume of the context (its partition entry when diskNumber is not 0, else
// the drive path, from the partition's first sector when one is chosen) into the
// context's binding. The binding must already exist.
std::uint32_t OpenDevice(const char* drive, VolumeContext* volume, std::uint32_t* bytesPerSector);

// The context's readSectors: length bytes at a byte offset of the volume (counted from
// the partition's first sector on a physical disk). Offset and length are multiples of
// the sector size; 0 means every byte was read.
std::uint32_t ReadVolume(VolumeContext* volume, std::uint64_t offset, std::uint32_t length,
                         void* buffer, std::uint32_t reserved);

// Releases the reader block, the device state and the binding, and closes the device.
std::uint32_t CloseDevice(VolumeContext* volume);

// Held for the length of one reader call: the calls of one open context, from whatever
// threads they come (a scan beside a viewer's reads), run one after the other, as the
// reader's state for the context is its own. A context not open holds nothing.
class ContextCall {
public:
    explicit ContextCall(const VolumeContext* volume);
    ~ContextCall();
    ContextCall(const ContextCall&) = delete;
    ContextCall& operator=(const ContextCall&) = delete;

private:
    std::recursive_mutex* held_ = nullptr;
};

// The 16-byte physical device parameter block: cylinders at 2, heads at 4, sectors per
// track at 6 (16-bit each).
std::uint32_t QueryPhysicalGeometry(std::uint32_t diskHandle, std::uint8_t block[16]);

// One 512-byte sector of a physical disk by absolute sector number.
std::uint32_t ReadPhysicalSector(std::uint32_t diskHandle, std::uint64_t sector, void* buffer);

}  // namespace tessel
