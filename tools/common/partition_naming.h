// How the two console tools name the partitions of a disk to the user: by the numbers
// the kernel (and lsblk) gives them, and by the device that number names.
#pragma once

#include <cstdint>
#include <string>

#include "disk_partitions.h"
#include "partition_walk.h"

namespace tools {

// The suite's one set of extended types; an empty entry ends no table.
inline constexpr partitions::MbrRules kToolRules{partitions::IsExtendedType, false};

// Numbers the partitions of one walk as the kernel does: the primary table's entries by
// their slot (1 to 4), the logical ones from 5 in chain order, a GPT entry by its
// number. Feed it every entry and table end of the walk, then ask for each partition.
class PartitionNumbering {
public:
    void entry() { ++slot_; }
    void tableEnd() {
        ++tables_;
        slot_ = 0;
    }
    std::uint32_t numberOf(const partitions::Partition& p) {
        if (p.gpt) return p.index;
        return tables_ == 0 ? slot_ : 5 + logical_++;
    }

private:
    std::uint32_t slot_ = 0;
    std::uint32_t tables_ = 0;
    std::uint32_t logical_ = 0;
};

// "/dev/sdb5", "/dev/nvme0n1p5" for a disk device; "disk.img partition 5" for an image.
inline std::string PartitionName(const std::string& diskPath, std::uint32_t number) {
    std::string device = partitions::PartitionDeviceName(diskPath, number);
    return device.empty() ? diskPath + " partition " + std::to_string(number) : device;
}

}  // namespace tools
