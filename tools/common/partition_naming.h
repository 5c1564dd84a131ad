// How the two console tools name the partitions of a disk to the user: by the numbers
// the kernel (and lsblk) gives them, and by the device that number names.
#pragma once

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "partition_walk.h"

namespace tools {

// The extended partition types whose entries lead to further tables.
inline bool IsExtendedType(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }
inline constexpr partitions::MbrRules kToolRules{IsExtendedType, false};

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
    struct stat info {};
    if (stat(diskPath.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
        const bool endsInDigit = !diskPath.empty() && std::isdigit(static_cast<unsigned char>(diskPath.back()));
        return diskPath + (endsInDigit ? "p" : "") + std::to_string(number);
    }
    return diskPath + " partition " + std::to_string(number);
}

}  // namespace tools
