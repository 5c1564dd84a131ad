// Which file system a partition holds, from its first sector and, for JFS volumes made
// on Linux (whose first sector is empty), the magic of a superblock copy.
#pragma once

#include <cstdint>

#include "partition_walk.h"

namespace partitions {

enum class FileSystem { None, Jfs, Ntfs };

// "JFS" at byte 54 of the boot sector, else "NTFS" at byte 3, else "JFS1" at the start
// of the primary or the secondary superblock, read through `read` (whose failures count
// as no magic).
FileSystem FileSystemOf(const std::uint8_t* bootSector, std::uint64_t start, const SectorReader& read);

}  // namespace partitions
