// The machine's physical disks and volumes, as every tool of the suite numbers them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Physical disks 1..n: the images listed in NALO_DISKS (':'-separated) when it is set,
// otherwise the whole-disk block devices of /sys/block, sorted by name.
std::vector<std::string> PhysicalDiskPaths();

// Opens physical disk n (from 1) read-only; 15 when there is no such disk.
std::uint32_t OpenPhysicalDisk(std::uint32_t diskNumber, int& fd);

// The block device of the partition of the disk device `diskPath` that begins at
// `startSector`, as the kernel made it ("/dev/sdb5"); nothing for an image file or a
// partition the kernel does not know.
std::optional<std::string> PartitionDeviceOf(const std::string& diskPath, std::uint64_t startSector);

// Block devices (whole disks and partitions) that hold a file system.
std::vector<std::string> VolumePaths();

// Whether a /sys/block name is a whole disk the suite offers (loop devices only with a
// backing file). Exposed for tests.
bool IsOfferedDiskName(const std::string& name, bool hasBackingFile);

}  // namespace platform
