#include "discovery.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "devices.h"
#include "disks.h"
#include "device_file.h"
#include "fs_query.h"
#include "little_endian.h"
#include "memory.h"
#include "tessel.h"

namespace tessel {
namespace {

constexpr std::uint32_t kSector = 512;
constexpr std::size_t kTableAt = 446;
constexpr std::uint8_t kExtended = 0x05;
constexpr std::uint8_t kExtendedLba = 0x0F;
constexpr std::uint8_t kProtectiveGpt = 0xEE;
constexpr int kMaxChainLinks = 128;          // logical partitions per disk, far beyond real ones
constexpr std::uint32_t kMaxGptEntries = 1024;
constexpr std::uint32_t kJfsSuperblockSector = 0x8000 / kSector;
constexpr std::uint32_t kJfsSecondarySuperblockSector = 0xF000 / kSector;

struct TableEntry {
    std::uint8_t type;
    std::uint32_t firstSector;
};

TableEntry EntryOf(const std::uint8_t* table, int i) {
    const std::uint8_t* entry = table + kTableAt + 16 * i;
    return TableEntry{entry[4], platform::LoadLe<std::uint32_t>(entry + 8)};
}

// "JFS" or "NTFS" when the partition at `start` holds one, else empty; a failed read of
// its first sector is reported through `code`.
std::string FileSystemAt(std::uint32_t disk, std::uint64_t start, std::uint32_t& code) {
    std::uint8_t boot[kSector];
    code = ReadPhysicalSector(disk, start, boot);
    if (code != 0) return {};
    if (std::memcmp(boot + 54, "JFS", 3) == 0) return "JFS";
    if (std::memcmp(boot + 3, "NTFS", 4) == 0) return "NTFS";
    // Volumes made on Linux leave the first sector empty; a superblock copy tells.
    for (std::uint32_t at : {kJfsSuperblockSector, kJfsSecondarySuperblockSector}) {
        std::uint8_t superblock[kSector];
        if (start <= UINT64_MAX - at && ReadPhysicalSector(disk, start + at, superblock) == 0 &&
            std::memcmp(superblock, "JFS1", 4) == 0)
            return "JFS";
    }
    return {};
}

struct Found {
    PartitionEntry* entries;
    std::uint32_t capacity;
    std::uint32_t next;
    void add(std::uint32_t disk, std::uint32_t index, std::uint64_t start, const std::string& name) {
        if (next >= capacity) return;
        PartitionEntry& entry = entries[next++];
        std::memset(&entry, 0, sizeof entry);
        entry.diskNumber = disk;
        entry.partitionIndex = index;
        entry.partitionStart = start;
        std::memcpy(entry.fileSystemName, name.c_str(), name.size());
    }
};

// The GPT header at `lba`, checked; the entry array's place and shape.
struct GptHeader {
    std::uint64_t entriesLba;
    std::uint32_t entries;
    std::uint32_t entrySize;
};

bool ReadGptHeader(std::uint32_t disk, std::uint64_t lba, GptHeader& header) {
    std::uint8_t sector[kSector];
    if (ReadPhysicalSector(disk, lba, sector) != 0 || std::memcmp(sector, "EFI PART", 8) != 0) return false;
    header.entriesLba = platform::LoadLe<std::uint64_t>(sector + 72);
    header.entries = platform::LoadLe<std::uint32_t>(sector + 80);
    header.entrySize = platform::LoadLe<std::uint32_t>(sector + 84);
    return header.entrySize >= 128 && header.entrySize <= kSector && kSector % header.entrySize == 0 &&
           header.entries > 0 && header.entries <= kMaxGptEntries && header.entriesLba >= 2;
}

// Partitions of a GPT disk, by entry number; the backup header when the primary is
// damaged.
std::uint32_t ScanGpt(std::uint32_t disk, Found& found, std::uint32_t diskNumber) {
    GptHeader header{};
    std::uint64_t bytes = 0;
    platform::QueryDeviceSize(static_cast<int>(disk), bytes);
    if (!ReadGptHeader(disk, 1, header) && !(bytes >= 2 * kSector && ReadGptHeader(disk, bytes / kSector - 1, header)))
        return 0;
    const std::uint32_t perSector = kSector / header.entrySize;
    std::uint8_t sector[kSector];
    for (std::uint32_t i = 0; i < header.entries; ++i) {
        if (i % perSector == 0 && ReadPhysicalSector(disk, header.entriesLba + i / perSector, sector) != 0) return 0;
        const std::uint8_t* entry = sector + (i % perSector) * header.entrySize;
        static const std::uint8_t unused[16] = {};
        if (std::memcmp(entry, unused, 16) == 0) continue;
        std::uint64_t start = platform::LoadLe<std::uint64_t>(entry + 32);
        std::uint32_t code = 0;
        std::string name = FileSystemAt(disk, start, code);
        if (!name.empty()) found.add(diskNumber, i + 1, start, name);
    }
    return 0;
}

}  // namespace

std::uint32_t ScanDisk(std::uint32_t disk, PartitionEntry* entries, std::uint32_t& count, std::uint32_t capacity,
                       std::uint32_t diskNumber) {
    // Sectors are read by number, so the geometry matters only as a sign of a disk.
    std::uint8_t block[16];
    if (std::uint32_t code = QueryPhysicalGeometry(disk, block)) return code;

    std::uint8_t table[kSector];
    if (std::uint32_t code = ReadPhysicalSector(disk, 0, table)) return code;
    Found found{entries, capacity, count};
    for (int i = 0; i < 4; ++i) {
        if (EntryOf(table, i).type == kProtectiveGpt) {
            ScanGpt(disk, found, diskNumber);
            count = found.next;
            std::fflush(stdout);
            return 0;
        }
    }
    std::uint32_t index = 0;
    std::uint64_t extendedBase = 0, tableBase = 0;
    std::set<std::uint64_t> visited{0};
    for (int links = 0; links < kMaxChainLinks; ++links) {
        std::uint64_t nextLink = 0;
        for (int i = 0; i < 4; ++i) {
            TableEntry entry = EntryOf(table, i);
            if (entry.type == 0) break;
            if (entry.type == kExtended || entry.type == kExtendedLba) {
                nextLink = entry.firstSector;
                continue;
            }
            std::uint64_t start = entry.firstSector + tableBase;
            std::uint32_t code = 0;
            std::string name = FileSystemAt(disk, start, code);
            if (code != 0) {
                std::printf("AbsRead Error rc=%u\n", code);
                std::fflush(stdout);
                return code;  // what this disk gave is not listed
            }
            if (!name.empty()) found.add(diskNumber, index, start, name);
            ++index;
        }
        if (nextLink == 0) break;
        tableBase = nextLink + extendedBase;
        if (extendedBase == 0) extendedBase = nextLink;
        // A chain that comes back to a table it has read is damaged: it ends there.
        if (!visited.insert(tableBase).second || ReadPhysicalSector(disk, tableBase, table) != 0) break;
    }
    count = found.next;
    std::fflush(stdout);
    return 0;
}

}  // namespace tessel

extern "C" TESSEL_EXPORT uint32_t JFSScan(PartitionEntry* entries, uint32_t* count) {
    if (entries == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
    *count = 0;
    std::vector<std::string> disks = platform::PhysicalDiskPaths();
    for (std::uint32_t d = 1; d <= disks.size(); ++d) {
        int fd = -1;
        if (std::uint32_t code = platform::OpenPhysicalDisk(d, fd)) return code;
        tessel::ScanDisk(static_cast<std::uint32_t>(fd), entries, *count, JFSSCAN_MAX_ENTRIES, d);
        if (std::uint32_t code = platform::CloseFile(fd)) return code;
    }
    return NO_ERROR;
}

extern "C" TESSEL_EXPORT uint32_t JFSDrive(const char* drive) {
    if (drive == nullptr) return 3;
    std::string type;
    if (platform::QueryFileSystem(drive, type) != NO_ERROR) return 3;
    if (type == platform::kRemoteFileSystem) return 0;
    return type == "JFS" || type == "NTFS" ? 1 : 0;
}
