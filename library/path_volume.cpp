/*
 * Turns a path and an optional partition number into the entry JFSOpen needs, then opens it. A
 * whole disk named without a partition is refused with a list of its partitions.
 */
#include "path_volume.h"

#include <cstring>

#include "disk_partitions.h"

namespace tessel {

PathVolumeResult ChoosePathVolume(const std::string& path, std::optional<std::uint32_t> partition,
                                  PartitionEntry& entry) {
    // An all-zero entry means no partition is chosen, so JFSOpen takes the path as it is.
    std::memset(&entry, 0, sizeof entry);
    PathVolumeResult result;
    if (partition) {
        partitions::PartitionChoice choice = partitions::ChoosePartition(path, *partition);
        result.code = choice.code;
        result.message = choice.error;
        entry = choice.entry;
        return result;
    }
    partitions::DiskLayout layout;
    // A path that cannot be read is left to JFSOpen, which says why.
    if (partitions::ReadDiskLayout(path, layout) == 0 && layout.wholeDisk) {
        result.code = ERROR_NOT_DOS_DISK;
        result.wholeDisk = true;
        result.message = path + " is a whole disk; open one of its partitions:\n" +
                         partitions::DescribeDiskLayout(path, layout);
    }
    return result;
}

PathVolumeResult OpenPathVolume(const std::string& path, std::optional<std::uint32_t> partition,
                                VolumeContext* volume) {
    PartitionEntry entry;
    PathVolumeResult result = ChoosePathVolume(path, partition, entry);
    if (result.code != 0) return result;
    // Set before JFSOpen, which reads the entry to pick the file system and the starting sector. A
    // failed choice returns above with the context untouched.
    volume->partition = entry;
    result.code = JFSOpen(path.c_str(), volume);
    return result;
}

}  // namespace tessel
