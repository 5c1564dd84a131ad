/*
 * Finds the JFS and NTFS partitions of the physical disks, and tells whether one volume path holds
 * either file system. JFSScan opens the disks in turn and hands each to ScanDisk, which runs
 * WalkPartitions with a Listing as its visitor; Listing reads a partition's first sector, has it
 * probed and appends an entry. The caller's count is the cursor the disks share: a disk appends
 * where the last successful one stopped.
 */
#include "discovery.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "devices.h"
#include "diagnostics.h"
#include "disks.h"
#include "device_file.h"
#include "fs_query.h"
#include "memory.h"
#include "partition_walk.h"
#include "probe.h"
#include "tessel.h"

namespace tessel {
namespace {

constexpr partitions::MbrRules kRules{partitions::IsExtendedType, true};

// Lists each JFS and NTFS partition; a partition whose first sector cannot be read
// ends the walk, and then nothing of this disk is listed.
class Listing : public partitions::WalkVisitor {
public:
    Listing(std::uint32_t disk, PartitionEntry* entries, std::uint32_t capacity, std::uint32_t next,
            std::uint32_t diskNumber)
        : disk_(disk), entries_(entries), capacity_(capacity), next_(next), diskNumber_(diskNumber) {}

    bool partition(const partitions::Partition& p) override {
        std::uint8_t boot[partitions::kSectorSize];
        std::uint32_t code = ReadPhysicalSector(disk_, p.start, boot);
        if (code != 0) {
            // On GPT an unreadable first sector skips just this partition. Elsewhere the code is
            // kept in failure and true stops the walk, so ScanDisk can drop the whole disk.
            if (p.gpt) return false;
            failure = code;
            return true;
        }
        // Reads further sectors for the probe by absolute number. A failed read here goes back to
        // the probe alone and does not set failure, so it cannot discard the disk.
        auto quiet = [this](std::uint64_t sector, std::uint8_t* into) {
            return ReadPhysicalSector(disk_, sector, into);
        };
        switch (partitions::FileSystemOf(boot, p.start, quiet)) {
        case partitions::FileSystem::Jfs: add(p, "JFS"); break;
        case partitions::FileSystem::Ntfs: add(p, "NTFS"); break;
        case partitions::FileSystem::None: break;
        }
        return false;
    }
    std::uint32_t next() const { return next_; }
    std::uint32_t failure = 0;

private:
    void add(const partitions::Partition& p, const char* name) {
        // A full array drops the partition without an error, and the walk goes on.
        if (next_ >= capacity_) return;
        PartitionEntry& entry = entries_[next_++];
        // The name is copied without its terminator; the zeroed entry supplies it.
        std::memset(&entry, 0, sizeof entry);
        entry.diskNumber = diskNumber_;
        entry.partitionIndex = p.index;
        entry.partitionStart = p.start;
        std::memcpy(entry.fileSystemName, name, std::strlen(name));
    }

    std::uint32_t disk_;
    PartitionEntry* entries_;
    std::uint32_t capacity_;
    std::uint32_t next_;
    std::uint32_t diskNumber_;
};

}  // namespace

std::uint32_t ScanDisk(std::uint32_t disk, PartitionEntry* entries, std::uint32_t& count, std::uint32_t capacity,
                       std::uint32_t diskNumber) {
    // Sectors are read by number, so the geometry matters only as a sign of a disk.
    std::uint8_t block[16];
    if (std::uint32_t code = QueryPhysicalGeometry(disk, block)) return code;
    std::uint64_t bytes = 0;
    platform::QueryDeviceSize(static_cast<int>(disk), bytes);
    Listing listing(disk, entries, capacity, count, diskNumber);
    partitions::WalkResult walk = partitions::WalkPartitions(
        [disk](std::uint64_t sector, std::uint8_t* into) { return ReadPhysicalSector(disk, sector, into); },
        bytes / partitions::kSectorSize, kRules, listing);
    if (walk.end == partitions::WalkEnd::FirstSectorUnreadable) return walk.code;
    if (listing.failure != 0) {
        platform::Diagnostic("AbsRead Error rc=%u\n", listing.failure);
        return listing.failure;  // what this disk gave is not listed
    }
    // Moved only on success. If count is 3 and the walk fills entries 3 and 4 before failing,
    // count stays 3 and the next disk overwrites both.
    count = listing.next();
    std::fflush(stdout);
    return 0;
}

}  // namespace tessel

extern "C" TESSEL_EXPORT uint32_t JFSScan(PartitionEntry* entries, uint32_t* count) {
    if (entries == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
    *count = 0;
    // One disk that cannot be opened (an empty card reader, a disk the user may not read)
    // hides none after it; its code is still the answer.
    std::uint32_t firstFailure = NO_ERROR;
    std::vector<std::string> disks = platform::PhysicalDiskPaths();
    // Disk numbers start at 1 because a diskNumber of 0 in an entry means no physical disk.
    for (std::uint32_t d = 1; d <= disks.size(); ++d) {
        int fd = -1;
        std::uint32_t code = platform::OpenPhysicalDisk(d, fd);
        if (code == NO_ERROR) {
            tessel::ScanDisk(static_cast<std::uint32_t>(fd), entries, *count, JFSSCAN_MAX_ENTRIES, d);
            code = platform::CloseFile(fd);
        }
        // The first failure is kept: if disk 2 fails to open and disk 3 fails differently, disk
        // 2's code is returned beside the partitions of disk 1.
        if (firstFailure == NO_ERROR) firstFailure = code;
    }
    return firstFailure;
}

// Answers 1 for JFS or NTFS, 0 for another or a remote file system, and 3 when the path is null or
// the query fails.
extern "C" TESSEL_EXPORT uint32_t JFSDrive(const char* drive) {
    if (drive == nullptr) return 3;
    std::string type;
    if (platform::QueryFileSystem(drive, type) != NO_ERROR) return 3;
    if (type == platform::kRemoteFileSystem) return 0;
    return type == "JFS" || type == "NTFS" ? 1 : 0;
}
