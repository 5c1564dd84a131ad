/*
 * Finds the JFS partitions of one disk and either prints the superblock of each or, after asking,
 * stores a new next-boot check state in it. RunZib parses the options and opens the disk,
 * WalkTables runs the partition walk, and the walk calls PartitionHandler for what it finds. Table
 * sectors, boot sectors and superblocks pass through the one buffer in Disk, so a caller that
 * needs a sector after the next read must copy it first. A change edits that buffer in place and
 * writes it back to the sector it came from.
 */
#include "zib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codes.h"
#include "device_file.h"
#include "disks.h"
#include "fs_query.h"
#include "partition_walk.h"
#include "probe.h"
#include "superblock.h"

namespace zib {
namespace {

constexpr std::uint32_t kPrimaryOffset = 64;     // sectors: byte 0x8000
constexpr std::uint32_t kSecondaryOffset = 120;  // sectors: byte 0xF000

// The three flags count how often an option was given, while changes() counts the different ones.
// So "-c -c" is one change and is accepted, but "-c -s" makes two and RunZib refuses it.
struct Settings {
    std::uint32_t disk = 1;
    int clear = 0, standard = 0, repair = 0;
    std::uint32_t superblockOffset = kPrimaryOffset;
    int changes() const { return (clear ? 1 : 0) + (standard ? 1 : 0) + (repair ? 1 : 0); }
};

// The open disk with its geometry and the shared sector buffer. The descriptor is not closed by a
// destructor: RunZib closes it on the paths that follow a successful open.
struct Disk {
    std::string path;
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

// Replaces the contents of the shared buffer. Sector numbers count from the start of the disk in
// units of 512 bytes, so sector 64 is read at byte 32768. A short read that carries no error code
// is reported as 23.
bool ReadDiskSector(Disk& disk, std::uint64_t sector) {
    platform::ReadResult read = platform::ReadAt(disk.fd, sector * 512, disk.sector, 512);
    if (read.complete()) return true;
    std::printf("DosDevIOCtl error: return code = %u\n", read.code ? read.code : 23u);
    std::printf("rc=%u\n", 1u);
    return false;
}

// Writes whatever the shared buffer holds, so the sector given must be the one last read into it.
// Success includes fsync: an error that shows up only when the data is flushed is reported too.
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
    // A mask of several bits matches when any one of them is set. Flags of 0x00000200 therefore
    // print both "Commit option mask" and "Lazy commit".
    for (const Bit& bit : bits)
        if (flags & bit.mask) std::printf("%s", bit.text);
}

// Prints the fields as they were decoded, with no check of their sense, so a damaged superblock
// can still be looked at. Wider values are cut to their low 32 bits to fit %u.
void Report(const jfs::Superblock& sb) {
    std::printf("\tInfo from JFS Super Block\n");
    std::printf("Version number %u, Aggregate size in hardware/LVM blocks %u\n", sb.version,
                static_cast<unsigned>(sb.aggregateSize));
    std::printf("Aggregate block size %u bytes, Log2 of this size %u, log2 factor %u\n", sb.blockSize,
                static_cast<unsigned>(static_cast<std::uint16_t>(sb.l2BlockSize)),
                static_cast<unsigned>(sb.l2BlockToHardware));
    std::printf("Hardware/LVM block size %u bytes, Log2 of it %u\n", sb.hardwareBlockSize,
                static_cast<unsigned>(sb.l2HardwareBlockSize));
    std::printf("Allocation group size in aggr. blocks %u\n", sb.allocationGroupSize);
    std::printf("IFS is %s\n", sb.compressed != 0 ? "compressed" : "noncompressed");
    std::printf("\tAggregate attributes:\n");
    PrintAttributes(sb.flags);
    std::printf("\tNext reboot state:\n");
    // The same numbers that handle() stores: 0 for -c, 1 for -s and 2 for -r.
    switch (sb.state) {
    case 0: std::printf("\t - No check\n"); break;
    case 1: std::printf("\t - Standart check\n"); break;
    case 2: std::printf("\t - Repair check\n"); break;
    default: std::printf("Unknown state, may be destroed superblock\n"); break;
    }
    // Each extent line shows the consecutive words of the superblock from the first
    // extent on, as stored.
    std::printf("1st extent of secondary aggregate inode table %u & aggregate inode map %u\n",
                sb.secondaryInodeTable.lengthWord(), sb.secondaryInodeTable.addressWord());
    std::printf("Device address of log %u ,log serial number at aggregate mount %u\n", sb.logDevice, sb.logSerial);
    std::printf("Inline log extent %u & fsck work space extent %u\n", sb.inlineLog.lengthWord(),
                sb.inlineLog.addressWord());
    std::printf("Time last updated %u s %u ns\n", sb.lastUpdate, sb.lastUpdateNanoseconds);
    std::printf("Number of filesystem blocks reserved for the fsck service log %u\n", sb.fsckLogBlocks);
    std::printf("Fsck service log state:\n");
    switch (sb.fsckLog) {
    case 0: std::printf("\t - no service log data yet\n"); break;
    case 1: std::printf("\t - the first one\n"); break;
    case 2: std::printf("\t - the second one\n"); break;
    default: std::printf("\t - unknown\n"); break;
    }
    std::printf("File system volume name: %-11.11s\n", sb.volumeName.c_str());
    // The 64-bit value is shown as two 32-bit words, the low one first: 0x0000000200000064 prints
    // as Size:100 fsck:2.
    std::printf("\tExtendFS parameters\nSize:%u fsck:%u log:%u\n", static_cast<unsigned>(sb.extendNewSize),
                static_cast<unsigned>(sb.extendNewSize >> 32), sb.extendFsckWorkSpace.lengthWord());
    std::printf("VFS+: Aggregate is %s attached\n", sb.attached != 0 ? "" : "not");
    std::printf("      Total of 1K blocks which are available to \"normal\" (non-root) users %u\n",
                static_cast<unsigned>(sb.userBlocks));
    std::printf("      of 1K blocks held in reserve for exclusive use of root %u\n",
                static_cast<unsigned>(sb.reservedBlocks));
    std::printf("      of free 1K blocks can be used by  \"normal\" users %u\n\n",
                static_cast<unsigned>(sb.freeUserBlocks));
}

// Leading blanks and line ends are skipped, so pressing Enter alone does not answer a question;
// the read goes on waiting for a word. The width of 511 leaves room for the terminating zero. End
// of input gives an empty string, which Confirmed() takes as a no.
std::string ReadWord(std::FILE* in) {
    char word[512] = {};
    if (std::fscanf(in, "%511s", word) != 1) return {};
    return word;
}

bool IsExtended(std::uint8_t type) { return type == 0x05; }

// "JFS1", a version the format has had, and a block size it knows.
bool HoldsSuperblock(const std::uint8_t* sector) {
    auto superblock = jfs::DecodeSuperblock(platform::ByteView(sector, 512));
    return superblock && (superblock->version == 1 || superblock->version == 2) &&
           jfs::Superblock::ValidBlockSize(superblock->blockSize);
}
constexpr partitions::MbrRules kRules{IsExtended, false};

// JFS partitions of type 0x35 and, as volumes made on Linux are typed, 0x83; any
// partition of a GPT disk. Each is still judged by its content.
bool IsCandidate(const partitions::Partition& p) { return p.gpt || p.type == 0x35 || p.type == 0x83; }

// One JFS partition: the boot-sector line, then the report or the change.
class PartitionHandler : public partitions::WalkVisitor {
public:
    PartitionHandler(Disk& disk, const Settings& s, std::FILE* in, MountQuery mounted)
            : disk_(disk), s_(s), in_(in), mounted_(mounted) {}

    // Returns true only when the boot sector cannot be read. Partitions that are not JFS and those
    // already handled return false, whatever came of the handling.
    bool partition(const partitions::Partition& p) override {
        if (!IsCandidate(p)) return false;
        if (!ReadDiskSector(disk_, p.start)) {
            failed = true;
            return true;
        }
        std::uint8_t boot[512];
        // The boot sector gets its own copy because handle() reads the superblock into the shared
        // buffer.
        std::memcpy(boot, disk_.sector, sizeof boot);
        // Reads for the file system test without printing errors and without touching the shared
        // buffer. It returns 0 for a full sector and 1 otherwise.
        auto quiet = [this](std::uint64_t sector, std::uint8_t* into) {
            return platform::ReadAt(disk_.fd, sector * 512, into, 512).complete() ? 0u : 1u;
        };
        if (partitions::FileSystemOf(boot, p.start, quiet) != partitions::FileSystem::Jfs) return false;
        handle(p.start, boot);
        return false;
    }
    bool failed = false;

private:
    void handle(std::uint64_t start, const std::uint8_t* boot) {
        // Turns the absolute sector into cylinder, head and sector, where only the sector counts
        // from 1. With 255 heads and 63 sectors a cylinder has 16065 sectors, so start 2048 gives
        // cylinder 0, head 2048 / 63 = 32 and sector 2048 - 2016 + 1 = 33. Heads and sectors are
        // divisors and must not be zero.
        std::uint64_t perCylinder = std::uint64_t{disk_.sectors} * disk_.heads;
        std::uint64_t cylinder = start / perCylinder;
        std::uint64_t head = (start - cylinder * perCylinder) / disk_.sectors;
        std::uint64_t sector = start - cylinder * perCylinder - head * disk_.sectors + 1;
        // These boot sector fields have no terminating zero, so the precisions 8 and 11 are what
        // ends them.
        std::printf("OEM:%8.8s Label:\"%11.11s\" Absolute sector %u C:%u H:%u S:%u\n",
                    reinterpret_cast<const char*>(boot + 3), reinterpret_cast<const char*>(boot + 43),
                    static_cast<unsigned>(start), static_cast<unsigned>(cylinder), static_cast<unsigned>(head),
                    static_cast<unsigned>(sector));
        // The offset is relative to the partition: for a start of 2048 the primary superblock is
        // at sector 2112, and the one chosen with -2 at 2168.
        const std::uint64_t superblock = start + s_.superblockOffset;
        if (!ReadDiskSector(disk_, superblock)) return;
        if (s_.changes() == 0) {
            Report(*jfs::DecodeSuperblockFields(platform::ByteView(disk_.sector, sizeof disk_.sector)));
            return;
        }
        // A change goes only into a sector that holds a JFS superblock.
        if (!HoldsSuperblock(disk_.sector)) {
            std::printf("No JFS superblock at sector %u of the partition at sector %u: not changed\n",
                        static_cast<unsigned>(s_.superblockOffset), static_cast<unsigned>(start));
            return;
        }
        // From here to the write no other sector may be read into the shared buffer, or its
        // contents would go over the superblock. The prompt is flushed because it must be visible
        // before the read waits.
        std::printf("This partition[y,N]?\n");
        std::fflush(stdout);
        if (!Confirmed()) return;
        // A mounted file system keeps its own superblock and may write it back over ours.
        if (mounted_(disk_.path, start)) {
            std::printf("The partition at sector %u is mounted: write to it anyway[y,N]?\n",
                        static_cast<unsigned>(start));
            std::fflush(stdout);
            if (!Confirmed()) return;
        }
        std::printf("Fixing...\n");
        std::fflush(stdout);
        // RunZib lets at most one kind of change through and the report has already returned, so
        // with neither clear nor standard set it must be repair.
        std::uint32_t state = s_.clear ? 0 : s_.standard ? 1 : 2;
        // Changes the buffer, not the disk. The optional byte is passed as 0 for -c and left out
        // for the other two changes.
        jfs::StoreCheckState(disk_.sector, sizeof disk_.sector, state,
                             s_.clear ? std::optional<std::uint8_t>(0) : std::nullopt);
        // Only the chosen superblock is written; the other one keeps its state until the tool is
        // run for it.
        WriteDiskSector(disk_, superblock);
    }

    // One answer word: 'y' or 'Y' goes on, anything else is skipped with its line.
    bool Confirmed() {
        std::string answer = ReadWord(in_);
        if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) return true;
        std::printf("Skipping %s\n", answer.c_str());
        return false;
    }

    Disk& disk_;
    const Settings& s_;
    std::FILE* in_;
    MountQuery mounted_;
};

// Opens a disk: only a block device or a disk image, never a FIFO or a terminal, which
// would wait in the open or in the reads. 0 or the platform code (15: not a disk).
std::uint32_t OpenDisk(const std::string& path, bool forWriting, int& fd) {
    // O_NONBLOCK keeps the open of a FIFO from waiting. The file type is checked next, and the
    // flag is then taken off again so that later reads behave normally.
    fd = open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return platform::CodeFromErrno(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !(S_ISBLK(info.st_mode) || S_ISREG(info.st_mode)) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        // A refused file is closed here and fd set back to -1, so the caller has a descriptor to
        // close only after a return of 0.
        close(fd);
        fd = -1;
        return 15;
    }
    return 0;
}

// Returns the exit code.
int WalkTables(Disk& disk, const Settings& s, std::FILE* in, MountQuery mounted) {
    PartitionHandler handler(disk, s, in, mounted);
    std::uint64_t bytes = 0;
    platform::QueryDeviceSize(disk.fd, bytes);
    partitions::WalkPartitions(
        [&disk](std::uint64_t sector, std::uint8_t* into) {
            if (!ReadDiskSector(disk, sector)) return 1u;
            std::memcpy(into, disk.sector, sizeof disk.sector);
            return 0u;
        },
        bytes / 512, kRules, handler);
    return 0;
}

}  // namespace

int RunZib(int argc, char** argv, std::FILE* input) { return RunZib(argc, argv, input, platform::IsPartitionMounted); }

int RunZib(int argc, char** argv, std::FILE* input, MountQuery mounted) {
    // The disks are listed before the options are parsed because the usage text names their number
    // as the maximum for -d.
    std::vector<std::string> disks = platform::PhysicalDiskPaths();
    std::printf("Count of disks:%u\n", static_cast<unsigned>(disks.size()));
    Settings s;
    // Goes from the last argument to the first, so the leftmost of several -d options wins: "-d1
    // -d2" selects disk 1. Only the second character picks the option, in either case, and an
    // argument shorter than two characters is unknown.
    for (int i = argc - 1; i >= 1; --i) {
        const char* argument = argv[i];
        char letter =
            std::strlen(argument) >= 2 ? static_cast<char>(std::tolower(static_cast<unsigned char>(argument[1]))) : 0;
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
    // Disk numbers start at 1. A -d without digits parses as 0 and is refused here, which also
    // keeps the index s.disk - 1 below from wrapping around.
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
    disk.path = disks[s.disk - 1];
    // Only a change asks for a disk open for writing.
    if (std::uint32_t code = OpenDisk(disks[s.disk - 1], s.changes() != 0, disk.fd)) {
        std::printf("DosPhysicalDisk error: return code = %u\n", code);
        return 1;
    }
    std::uint64_t bytes = 0;
    // The size comes first because the geometry query takes it as input.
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
    int code = WalkTables(disk, s, input, mounted);
    close(disk.fd);
    // Brings the buffered output out before the return, since a caller of this function need not
    // end the process afterwards.
    std::fflush(stdout);
    return code;
}

}  // namespace zib
