#include "zib.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "codes.h"
#include "device_file.h"
#include "disks.h"
#include "little_endian.h"
#include "superblock.h"

namespace zib {
namespace {

constexpr std::uint32_t kPrimaryOffset = 64;     // sectors: byte 0x8000
constexpr std::uint32_t kSecondaryOffset = 120;  // sectors: byte 0xF000
constexpr int kMaxTables = 128;

struct Settings {
    std::uint32_t disk = 1;
    int clear = 0, standard = 0, repair = 0;
    std::uint32_t superblockOffset = kPrimaryOffset;
    int changes() const { return (clear ? 1 : 0) + (standard ? 1 : 0) + (repair ? 1 : 0); }
};

struct Disk {
    int fd = -1;
    std::uint32_t cylinders = 0, heads = 0, sectors = 0;
    std::uint8_t sector[512] = {};
};

void Usage(const char* program, std::size_t disks) {
    std::printf("Zib - JFS superblock tool V1.2\n");
    std::printf("Usage %s -dn -c -s [>file]\n", program);
    std::printf("Where, -d drive number n == Drive Number begining from 1(default 1)\n");
    std::printf("          Drive number must be %d maximum\n", static_cast<int>(disks));
    std::printf("       -c clear check (set reboot check to \"never\")\n");
    std::printf("       -s starndart check (set reboot check to \"standart check\")\n");
    std::printf("       -r repair check (set reboot check to \"repair check\")\n");
    std::printf("       -2 use 2nd superblock\n");
}

bool ReadDiskSector(Disk& disk, std::uint64_t sector) {
    platform::ReadResult read = platform::ReadAt(disk.fd, sector * 512, disk.sector, 512);
    if (read.complete()) return true;
    std::printf("DosDevIOCtl error: return code = %u\n", read.code ? read.code : 23u);
    std::printf("rc=%u\n", 1u);
    return false;
}

bool WriteDiskSector(Disk& disk, std::uint64_t sector) {
    ssize_t written = pwrite(disk.fd, disk.sector, 512, static_cast<off_t>(sector * 512));
    if (written == 512 && fsync(disk.fd) == 0) return true;
    std::printf("DosDevIOCtl error: return code = %u\n", platform::CodeFromErrno(errno));
    std::printf("rc=%u\n", 1u);
    return false;
}

void PrintAttributes(std::uint32_t flags) {
    struct Bit {
        std::uint32_t mask;
        const char* text;
    } bits[] = {
        {0x80000000, "- AIX support\n"},         {0x40000000, "- OS/2 support\n"},
        {0x20000000, "- DCE DFS LFS support\n"}, {0x00000001, "- Unicode name\n"},
        {0x00000F00, "- Commit option mask\n"},  {0x00000100, "- Group (of 1) commit\n"},
        {0x00000200, "- Lazy commit\n"},         {0x00000400, "- Temporary file system - do not log/commit\n"},
        {0x00000800, "- Inline log within file system\n"}, {0x00001000, "- Inline log being moved\n"},
        {0x00010000, "- Current secondary ait is bad\n"},  {0x00020000, "- Sparse regular file\n"},
        {0x00040000, "- DASD limits enabled\n"},           {0x00080000, "- Prime DASD usage on boot\n"},
    };
    for (const Bit& bit : bits)
        if (flags & bit.mask) std::printf("%s", bit.text);
}

void Report(const std::uint8_t* bytes) {
    platform::ByteView view(bytes, 512);
    auto word = [&](std::size_t at) { return *view.u32(at); };
    std::printf("\tInfo from JFS Super Block\n");
    std::printf("Version number %u, Aggregate size in hardware/LVM blocks %u\n", word(0x04), word(0x08));
    std::printf("Aggregate block size %u bytes, Log2 of this size %u, log2 factor %u\n", word(0x10),
                static_cast<unsigned>(*view.u16(0x14)), static_cast<unsigned>(*view.u16(0x16)));
    std::printf("Hardware/LVM block size %u bytes, Log2 of it %u\n", word(0x18), static_cast<unsigned>(*view.u16(0x1C)));
    std::printf("Allocation group size in aggr. blocks %u\n", word(0x20));
    std::printf("IFS is %s\n", word(0x2C) != 0 ? "compressed" : "noncompressed");
    std::printf("\tAggregate attributes:\n");
    PrintAttributes(word(0x24));
    std::printf("\tNext reboot state:\n");
    switch (word(0x28)) {
    case 0: std::printf("\t - No check\n"); break;
    case 1: std::printf("\t - Standart check\n"); break;
    case 2: std::printf("\t - Repair check\n"); break;
    default: std::printf("Unknown state, may be destroed superblock\n"); break;
    }
    std::printf("1st extent of secondary aggregate inode table %u & aggregate inode map %u\n", word(0x30), word(0x34));
    std::printf("Device address of log %u ,log serial number at aggregate mount %u\n", word(0x40), word(0x44));
    std::printf("Inline log extent %u & fsck work space extent %u\n", word(0x48), word(0x4C));
    std::printf("Time last updated %u s %u ns\n", word(0x58), word(0x5C));
    std::printf("Number of filesystem blocks reserved for the fsck service log %u\n", word(0x60));
    std::printf("Fsck service log state:\n");
    switch (bytes[0x64]) {
    case 0: std::printf("\t - no service log data yet\n"); break;
    case 1: std::printf("\t - the first one\n"); break;
    case 2: std::printf("\t - the second one\n"); break;
    default: std::printf("\t - unknown\n"); break;
    }
    std::printf("File system volume name: %-11.11s\n", reinterpret_cast<const char*>(bytes + 0x65));
    std::printf("\tExtendFS parameters\nSize:%u fsck:%u log:%u\n", word(0x70), word(0x74), word(0x78));
    std::printf("VFS+: Aggregate is %s attached\n", bytes[0x88] != 0 ? "" : "not");
    std::printf("      Total of 1K blocks which are available to \"normal\" (non-root) users %u\n", word(0x90));
    std::printf("      of 1K blocks held in reserve for exclusive use of root %u\n", word(0x98));
    std::printf("      of free 1K blocks can be used by  \"normal\" users %u\n\n", word(0xA0));
}

std::string ReadWord(std::FILE* in) {
    char word[512] = {};
    if (std::fscanf(in, "%511s", word) != 1) return {};
    return word;
}

// One type 0x35 partition: the boot-sector line, then the report or the change.
bool HandlePartition(Disk& disk, const Settings& s, std::FILE* in, std::uint64_t start) {
    if (!ReadDiskSector(disk, start)) return false;
    std::uint8_t boot[512];
    std::memcpy(boot, disk.sector, sizeof boot);
    bool jfs = std::memcmp(boot + 54, "JFS", 3) == 0;
    // Volumes made on Linux leave the first sector empty; a superblock copy tells.
    for (std::uint32_t copy : {kPrimaryOffset, kSecondaryOffset}) {
        if (jfs) break;
        platform::ReadResult read = platform::ReadAt(disk.fd, (start + copy) * 512, disk.sector, 512);
        jfs = read.complete() && jfs::HasSuperblockMagic(platform::ByteView(disk.sector, 512));
    }
    if (!jfs) return true;
    std::uint64_t perCylinder = std::uint64_t{disk.sectors} * disk.heads;
    std::uint64_t cylinder = start / perCylinder;
    std::uint64_t head = (start - cylinder * perCylinder) / disk.sectors;
    std::uint64_t sector = start - cylinder * perCylinder - head * disk.sectors + 1;
    std::printf("OEM:%8.8s Label:\"%11.11s\" Absolute sector %u C:%u H:%u S:%u\n", reinterpret_cast<const char*>(boot + 3),
                reinterpret_cast<const char*>(boot + 43), static_cast<unsigned>(start), static_cast<unsigned>(cylinder),
                static_cast<unsigned>(head), static_cast<unsigned>(sector));
    const std::uint64_t superblock = start + s.superblockOffset;
    if (!ReadDiskSector(disk, superblock)) return true;
    if (s.changes() == 0) {
        Report(disk.sector);
        return true;
    }
    std::printf("This partition[y,N]?\n");
    std::fflush(stdout);
    std::string answer = ReadWord(in);
    if (answer.empty() || (answer[0] != 'y' && answer[0] != 'Y')) {
        std::printf("Skipping %s\n", answer.c_str());
        return true;
    }
    std::printf("Fixing...\n");
    std::fflush(stdout);
    std::uint32_t state = s.clear ? 0 : s.standard ? 1 : 2;
    platform::StoreLe(disk.sector + 0x28, state);
    if (s.clear) disk.sector[0x64] = 0;
    WriteDiskSector(disk, superblock);
    return true;
}

// Returns the exit code.
int WalkTables(Disk& disk, const Settings& s, std::FILE* in) {
    if (!ReadDiskSector(disk, 0)) return 0;
    std::uint8_t table[512];
    std::memcpy(table, disk.sector, sizeof table);
    std::uint64_t extendedBase = 0, link = 0, tableSector = 0;
    std::set<std::uint64_t> walked{0};
    for (int tables = 0; tables < kMaxTables; ++tables) {
        int extended = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t* entry = table + 446 + 16 * i;
            std::uint32_t first = platform::LoadLe<std::uint32_t>(entry + 8);
            if (entry[4] == 0x05) {
                (extendedBase == 0 ? extendedBase : link) = first;
                ++extended;
            } else if (entry[4] == 0x35 && !HandlePartition(disk, s, in, tableSector + first)) {
                return 0;
            }
        }
        if (extended == 0) break;
        std::uint64_t next = extendedBase + link;
        // A chain that comes back to a table it has walked is damaged: the walk ends.
        if (!walked.insert(next).second) break;
        if (!ReadDiskSector(disk, next)) return 0;
        std::memcpy(table, disk.sector, sizeof table);
        tableSector = next;
    }
    return 0;
}

}  // namespace

int RunZib(int argc, char** argv, std::FILE* input) {
    std::vector<std::string> disks = platform::PhysicalDiskPaths();
    std::printf("Count of disks:%u\n", static_cast<unsigned>(disks.size()));
    Settings s;
    for (int i = argc - 1; i >= 1; --i) {
        const char* argument = argv[i];
        char letter = std::strlen(argument) >= 2 ? static_cast<char>(std::tolower(static_cast<unsigned char>(argument[1]))) : 0;
        switch (letter) {
        case 'd': s.disk = static_cast<std::uint32_t>(std::strtoul(argument + 2, nullptr, 10)); break;
        case 'c': ++s.clear; break;
        case 's': ++s.standard; break;
        case 'r': ++s.repair; break;
        case '2': s.superblockOffset = kSecondaryOffset; break;
        case 'h':
        case '?': Usage(argv[0], disks.size()); return 1;
        default:
            std::printf("Unknown options %s\n", argument);
            Usage(argv[0], disks.size());
            return 1;
        }
    }
    if (s.disk == 0 || s.disk > disks.size()) {
        Usage(argv[0], disks.size());
        std::printf("Illegal disk number %u\n", s.disk);
        return 1;
    }
    if (s.changes() > 1) {
        Usage(argv[0], disks.size());
        std::printf("I don't set 2 flag together\n");
        return 1;
    }
    Disk disk;
    // Only a change asks for a disk open for writing.
    disk.fd = open(disks[s.disk - 1].c_str(), (s.changes() ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (disk.fd < 0) {
        std::printf("DosPhysicalDisk error: return code = %u\n", platform::CodeFromErrno(errno));
        return 1;
    }
    std::uint64_t bytes = 0;
    if (platform::QueryDeviceSize(disk.fd, bytes) != 0) {
        std::printf("rc=%u\n", 1u);
        close(disk.fd);
        return 0;
    }
    platform::DiskGeometry geometry = platform::QueryDiskGeometry(disk.fd, bytes);
    disk.cylinders = geometry.cylinders;
    disk.heads = geometry.heads;
    disk.sectors = geometry.sectorsPerTrack;
    std::printf("Cylinders:%u Heads:%u Sectors:%u\n", disk.cylinders, disk.heads, disk.sectors);
    int code = WalkTables(disk, s, input);
    close(disk.fd);
    std::fflush(stdout);
    return code;
}

}  // namespace zib
