/*
 * Names a partition's file system from signatures, trying the boot sector in hand before it reads
 * any superblock.
 */
#include "probe.h"

#include <cstring>

#include "layout.h"
#include "superblock.h"

namespace partitions {

FileSystem FileSystemOf(const std::uint8_t* bootSector, std::uint64_t start, const SectorReader& read) {
    if (std::memcmp(bootSector + 54, "JFS", 3) == 0) return FileSystem::Jfs;
    if (std::memcmp(bootSector + 3, "NTFS", 4) == 0) return FileSystem::Ntfs;
    for (std::uint64_t at : {jfs::kPrimarySuperblockAt, jfs::kSecondarySuperblockAt}) {
        const std::uint64_t sector = at / kSectorSize;
        std::uint8_t superblock[kSectorSize];
        // The first test keeps start + sector from wrapping, and the magic is looked at only after
        // a good read, since the buffer is uninitialized until then.
        if (start <= UINT64_MAX - sector && read(start + sector, superblock) == 0 &&
            jfs::HasSuperblockMagic(platform::ByteView(superblock, sizeof superblock)))
            return FileSystem::Jfs;
    }
    return FileSystem::None;
}

}  // namespace partitions
