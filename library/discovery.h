// Which volumes a user can open: the JFS and NTFS partitions of every physical disk
// (MBR with extended partitions, or GPT), and whether a volume path holds JFS or NTFS.
#pragma once

#include <cstdint>

#include "volume_records.h"

namespace tessel {

// Walks one disk, appending to entries[count..capacity).
std::uint32_t ScanDisk(std::uint32_t diskHandle, PartitionEntry* entries, std::uint32_t& count,
                       std::uint32_t capacity, std::uint32_t diskNumber);

}  // namespace tessel
