// Which file system a volume holds: the mounted type when the device is mounted,
// otherwise what a probe of its superblocks finds.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

inline constexpr const char* kRemoteFileSystem = "remote";

// Answers the upper-case type ("JFS", "NTFS", "EXT4", ...), "remote" for a network file
// system, or an empty name when nothing is recognised. A path that cannot be examined
// gives its platform code.
std::uint32_t QueryFileSystem(const std::string& path, std::string& type);

// What a volume shows of itself before it is opened: the file-system type (as
// QueryFileSystem answers it), its label ("" when it has none) and the bytes of the
// device or image that holds it.
struct VolumeFacts {
    std::string type;
    std::string label;
    std::uint64_t bytes = 0;
};
std::uint32_t QueryVolumeFacts(const std::string& path, VolumeFacts& facts);

// Whether a block device is mounted now.
bool IsMountedBlockDevice(const std::string& path);

// Whether the partition that starts at `startSector` of a whole disk is mounted: the
// partition device of that start on a disk device, or a loop device over a disk image
// at that offset (or over the whole image, with that partition).
bool IsPartitionMounted(const std::string& diskPath, std::uint64_t startSector);
// The same over a given /sys tree and mountinfo text. Exposed for tests.
bool PartitionMountedIn(const std::string& sysRoot, const std::string& mountinfo, const std::string& diskPath,
                        std::uint64_t startSector);

// The label of the file system that lies `bytes` long at byte `offset` of an open disk
// (a partition of a whole-disk image or device), as the probe reads it; "" when it has
// none or none is known.
std::string QueryVolumeLabel(int fd, std::uint64_t offset, std::uint64_t bytes);

// The suite's name for a file-system type as mount or the probe spell it.
std::string NormalizeFileSystemName(const std::string& type);

// The mounted type of the file system with this device number, from a mountinfo text;
// empty when none is mounted. Exposed for tests.
std::string MountedTypeOf(const std::string& mountinfo, unsigned deviceMajor, unsigned deviceMinor);

}  // namespace platform
