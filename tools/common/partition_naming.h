// How the two console tools name the partitions of a disk to the user: by the numbers
// the kernel (and lsblk) gives them, and by the device that number names.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "device_file.h"
#include "disk_partitions.h"
#include "partition_walk.h"

namespace tools {

// The suite's one set of extended types; an empty entry ends no table.
inline constexpr partitions::MbrRules kToolRules{partitions::IsExtendedType, false};

// Reads sectors of a disk without a message: a failure only means no answer.
inline partitions::SectorReader QuietSectorReader(int fd) {
    return [fd](std::uint64_t sector, std::uint8_t* into) {
        return platform::ReadAt(fd, sector * 512, into, 512).complete() ? 0u : 1u;
    };
}

// The kernel's number and name of each partition of one disk, by its first sector.
class PartitionNames {
public:
    PartitionNames(std::string disk, const partitions::SectorReader& read, std::uint64_t diskSectors)
            : disk_(std::move(disk)) {
        for (const partitions::NumberedPartition& p : partitions::NumberPartitions(read, diskSectors))
            numbers_.emplace(p.start, p.number);
    }
    // 0 when no partition begins there.
    std::uint32_t numberAt(std::uint64_t start) const {
        auto found = numbers_.find(start);
        return found == numbers_.end() ? 0 : found->second;
    }
    // "/dev/sdb5", "/dev/nvme0n1p5" for a disk device; "disk.img partition 5" for an image.
    std::string nameAt(std::uint64_t start) const {
        const std::uint32_t number = numberAt(start);
        const std::string device = partitions::PartitionDeviceName(disk_, number);
        return device.empty() ? disk_ + " partition " + std::to_string(number) : device;
    }

private:
    std::string disk_;
    std::map<std::uint64_t, std::uint32_t> numbers_;
};

}  // namespace tools
