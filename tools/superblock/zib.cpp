#include "zib.h"

#include <fcntl.h>
#include <getopt.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codes.h"
#include "device_file.h"
#include "disks.h"
#include "fs_query.h"
#include "option_translation.h"
#include "partition_naming.h"
#include "partition_walk.h"
#include "probe.h"
#include "suite_version.h"
#include "superblock.h"

namespace zib {
namespace {

constexpr std::uint32_t kPrimaryOffset = 64;     // sectors: byte 0x8000
constexpr std::uint32_t kSecondaryOffset = 120;  // sectors: byte 0xF000

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;     // a bad option or disk, or two changes asked together
constexpr int kExitNotChanged = 3;  // a change the user confirmed was not written

struct Settings {
    std::uint32_t disk = 1;
    std::optional<std::string> diskPath;  // a disk device or image named by its path
    int diskChoices = 0;
    bool help = false, version = false;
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

void Usage(std::FILE* to, const char* program, std::size_t disks) {
    std::fflush(stdout);
    std::fprintf(to, "Zib - JFS superblock tool V1.2\n");
    std::fprintf(to, "Usage %s -dn -c -s [>file]\n", program);
    std::fprintf(to, "Where, -d drive number n == Drive Number begining from 1(default 1)\n");
    std::fprintf(to, "          Drive number must be %d maximum\n", static_cast<int>(disks));
    std::fprintf(to, "       -c clear check (set reboot check to \"never\")\n");
    std::fprintf(to, "       -s starndart check (set reboot check to \"standart check\")\n");
    std::fprintf(to, "       -r repair check (set reboot check to \"repair check\")\n");
    std::fprintf(to, "       -2 use 2nd superblock\n");
    // The forms of this platform.
    std::fprintf(to, "   or %s [options] DISK    (a disk device such as /dev/sdb, or a disk image)\n", program);
    std::fprintf(to, "       --disk=n|DISK, --clear, --standard, --repair, --secondary, --help, --version\n");
}

// A line on standard error, after what standard output holds so far.
void ErrorLine(const std::string& line) {
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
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

// Writes a changed superblock sector, through a descriptor opened for this write alone:
// the partition's own device when the kernel made one, else the disk (an image). The
// sector must still hold what was read and asked about.
bool WriteSuperblock(const Disk& disk, std::uint64_t start, std::uint64_t sector, const std::uint8_t* asked,
                     const std::uint8_t* changed) {
    std::optional<std::string> partition = platform::PartitionDeviceOf(disk.path, start);
    const std::string target = partition ? *partition : disk.path;
    const std::uint64_t at = (partition ? sector - start : sector) * 512;
    int fd = open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::printf("DosDevIOCtl error: return code = %u\n", platform::CodeFromErrno(errno));
        std::printf("rc=%u\n", 1u);
        return false;
    }
    std::uint8_t now[512];
    bool written = false;
    if (!platform::ReadAt(fd, at, now, sizeof now).complete() || std::memcmp(now, asked, sizeof now) != 0) {
        std::printf("The superblock of %s changed since it was read: not changed\n", target.c_str());
    } else if (pwrite(fd, changed, 512, static_cast<off_t>(at)) != 512 || fsync(fd) != 0) {
        std::printf("DosDevIOCtl error: return code = %u\n", platform::CodeFromErrno(errno));
        std::printf("rc=%u\n", 1u);
    } else {
        written = true;
    }
    close(fd);
    // The disk's own cache may still hold the old sector.
    if (written && partition) ioctl(disk.fd, BLKFLSBUF, 0);
    return written;
}

// The values of the long options.
enum : int { kHelpOption = 0x100, kVersionOption };

const struct option kLongOptions[] = {
    {"disk", required_argument, nullptr, 'd'},  {"clear", no_argument, nullptr, 'c'},
    {"standard", no_argument, nullptr, 's'},    {"repair", no_argument, nullptr, 'r'},
    {"secondary", no_argument, nullptr, '2'},   {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption}, {nullptr, 0, nullptr, 0},
};

// The tool's own forms: a letter in either case after "-" or "/", "-d" with its number
// from the third character. "/dev/sdb" or "/srv" is none of them: it names a disk.
std::optional<std::string> LongFormOf(const std::string& argument) {
    if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/') || argument[1] == '-') return std::nullopt;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(argument[1])));
    const std::string rest = argument.substr(2);
    if (letter == 'd') {
        if (rest.empty()) return argument[0] == '-' ? std::optional<std::string>("-d") : std::nullopt;
        for (char c : rest)
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        return "--disk=" + rest;
    }
    if (!rest.empty() || std::strchr("csr2h?", letter) == nullptr) return std::nullopt;
    return std::string("-") + (letter == '?' ? 'h' : letter);
}

// A disk by its number (from 1, "2" or "2:") or by its path.
void TakeDisk(Settings& s, const std::string& value) {
    ++s.diskChoices;
    std::string number = !value.empty() && value.back() == ':' ? value.substr(0, value.size() - 1) : value;
    bool digits = !number.empty() && number.size() <= 9;
    for (char c : number) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits || value.empty()) {
        s.disk = digits ? static_cast<std::uint32_t>(std::strtoul(number.c_str(), nullptr, 10)) : 0;
        s.diskPath.reset();
    } else {
        s.diskPath = value;
    }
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

// "JFS1", a version the format has had, and a block size it knows.
bool HoldsSuperblock(const std::uint8_t* sector) {
    auto superblock = jfs::DecodeSuperblock(platform::ByteView(sector, 512));
    return superblock && (superblock->version == 1 || superblock->version == 2) &&
           jfs::Superblock::ValidBlockSize(superblock->blockSize);
}

// JFS partitions of type 0x35 and, as volumes made on Linux are typed, 0x83; any
// partition of a GPT disk. Each is still judged by its content.
bool IsCandidate(const partitions::Partition& p) { return p.gpt || p.type == 0x35 || p.type == 0x83; }

// One JFS partition: the boot-sector line, then the report or the change.
class PartitionHandler : public partitions::WalkVisitor {
public:
    PartitionHandler(Disk& disk, const Settings& s, std::FILE* in, MountQuery mounted,
                     const tools::PartitionNames& names)
            : disk_(disk), s_(s), in_(in), mounted_(mounted), names_(names) {}

    bool partition(const partitions::Partition& p) override {
        if (!IsCandidate(p)) return false;
        if (!ReadDiskSector(disk_, p.start)) {
            failed = true;
            return true;
        }
        std::uint8_t boot[512];
        std::memcpy(boot, disk_.sector, sizeof boot);
        auto quiet = tools::QuietSectorReader(disk_.fd);
        if (partitions::FileSystemOf(boot, p.start, quiet) != partitions::FileSystem::Jfs) return false;
        handle(p.start, boot, names_.nameAt(p.start));
        return false;
    }
    bool failed = false;
    int notChanged = 0;  // changes confirmed but not written

private:
    void handle(std::uint64_t start, const std::uint8_t* boot, const std::string& name) {
        std::uint64_t perCylinder = std::uint64_t{disk_.sectors} * disk_.heads;
        std::uint64_t cylinder = start / perCylinder;
        std::uint64_t head = (start - cylinder * perCylinder) / disk_.sectors;
        std::uint64_t sector = start - cylinder * perCylinder - head * disk_.sectors + 1;
        std::printf("OEM:%8.8s Label:\"%11.11s\" Absolute sector %u C:%u H:%u S:%u\n",
                    reinterpret_cast<const char*>(boot + 3), reinterpret_cast<const char*>(boot + 43),
                    static_cast<unsigned>(start), static_cast<unsigned>(cylinder), static_cast<unsigned>(head),
                    static_cast<unsigned>(sector));
        const std::uint64_t superblock = start + s_.superblockOffset;
        if (!ReadDiskSector(disk_, superblock)) return;
        if (s_.changes() == 0) {
            Report(*jfs::DecodeSuperblockFields(platform::ByteView(disk_.sector, sizeof disk_.sector)));
            return;
        }
        // Every JFS partition gets its question, so that answers given in advance stay
        // with their partitions; a refusal comes after the answer.
        std::uint8_t asked[512];
        std::memcpy(asked, disk_.sector, sizeof asked);
        if (!Confirmed("This partition[y,N]? " + name)) return;
        // A change goes only into a sector that holds a JFS superblock.
        if (!HoldsSuperblock(asked)) {
            std::printf("No JFS superblock at sector %u of the partition at sector %u (%s): not changed\n",
                        static_cast<unsigned>(s_.superblockOffset), static_cast<unsigned>(start), name.c_str());
            ++notChanged;
            return;
        }
        // A mounted file system keeps its own superblock and may write it back over ours.
        if (mounted_(disk_.path, start) &&
            !Confirmed("The partition at sector " + std::to_string(start) + " (" + name +
                       ") is mounted: write to it anyway[y,N]?"))
            return;
        std::printf("Fixing...\n");
        std::fflush(stdout);
        std::uint8_t changed[512];
        std::memcpy(changed, asked, sizeof changed);
        std::uint32_t state = s_.clear ? 0 : s_.standard ? 1 : 2;
        jfs::StoreCheckState(changed, sizeof changed, state, s_.clear ? std::optional<std::uint8_t>(0) : std::nullopt);
        if (!WriteSuperblock(disk_, start, superblock, asked, changed)) ++notChanged;
    }

    // One answer word: 'y' or 'Y' goes on, anything else is skipped with its line.
    bool Confirmed(const std::string& question) {
        std::printf("%s\n", question.c_str());
        std::fflush(stdout);
        std::string answer = ReadWord(in_);
        if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) return true;
        std::printf("Skipping %s\n", answer.c_str());
        return false;
    }

    Disk& disk_;
    const Settings& s_;
    std::FILE* in_;
    MountQuery mounted_;
    const tools::PartitionNames& names_;
};

// Opens a disk read-only: only a block device or a disk image, never a FIFO or a
// terminal, which would wait in the open or in the reads. 0 or the platform code (15:
// not a disk).
std::uint32_t OpenDisk(const std::string& path, int& fd) {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return platform::CodeFromErrno(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !(S_ISBLK(info.st_mode) || S_ISREG(info.st_mode)) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        fd = -1;
        return 15;
    }
    return 0;
}

// Returns the exit code.
int WalkTables(Disk& disk, const Settings& s, std::FILE* in, MountQuery mounted) {
    std::uint64_t bytes = 0;
    platform::QueryDeviceSize(disk.fd, bytes);
    auto quiet = tools::QuietSectorReader(disk.fd);
    tools::PartitionNames names(disk.path, quiet, bytes / 512);
    PartitionHandler handler(disk, s, in, mounted, names);
    partitions::WalkPartitions(
        [&disk](std::uint64_t sector, std::uint8_t* into) {
            if (!ReadDiskSector(disk, sector)) return 1u;
            std::memcpy(into, disk.sector, sizeof disk.sector);
            return 0u;
        },
        bytes / 512, tools::kToolRules, handler);
    if (handler.notChanged == 0) return kExitDone;
    ErrorLine("Not changed: " + std::to_string(handler.notChanged) +
              " partitions answered \"y\" (the lines above say why)\n");
    return kExitNotChanged;
}

// The options: the tool's own forms ("-d2", "/s", "-C"), then getopt_long over the GNU
// forms. Returns -1 to go on, or the exit code.
int ParseOptions(int argc, char** argv, Settings& s, std::size_t disks) {
    const tools::OptionForms forms{
        [](const std::string& argument) { return LongFormOf(argument); },
        // Anything else is a disk: "/dev/sdb", "disk.img", "2".
        [](const std::string& argument) {
            return argument[0] == '-' ? tools::ArgumentKind::Option : tools::ArgumentKind::Operand;
        },
        // "-d 2", "--disk /dev/sdb": the disk follows as an argument of its own.
        [](const std::string& option) { return option == "-d" || option == "--disk"; },
    };
    tools::TranslatedLine translated = tools::TranslateOptions(argc, argv, 1, "zib", forms);
    std::vector<std::string>& operands = translated.operands;
    tools::GetoptArguments arguments(translated.arguments);
    const char* program = argc > 0 ? argv[0] : "zib";
    int option = 0;
    while ((option = getopt_long(arguments.count(), arguments.vector(), "+:d:csr2h?", kLongOptions, nullptr)) != -1) {
        switch (option) {
        case 'd': TakeDisk(s, optarg); break;
        case 'c': ++s.clear; break;
        case 's': ++s.standard; break;
        case 'r': ++s.repair; break;
        case '2': s.superblockOffset = kSecondaryOffset; break;
        case kHelpOption: s.help = true; break;
        case kVersionOption: s.version = true; break;
        case 'h':
            Usage(stdout, program, disks);
            return kExitRefused;
        case ':': TakeDisk(s, ""); break;  // "-d" without a number
        default:
            ErrorLine(std::string("Unknown options ") + arguments.last() + "\n");
            Usage(stderr, program, disks);
            return kExitRefused;
        }
    }
    arguments.takeRest(operands);
    for (const std::string& operand : operands) TakeDisk(s, operand);
    return -1;
}

}  // namespace

int RunZib(int argc, char** argv, std::FILE* input) { return RunZib(argc, argv, input, platform::IsPartitionMounted); }

int RunZib(int argc, char** argv, std::FILE* input, MountQuery mounted) {
    std::vector<std::string> disks = platform::PhysicalDiskPaths();
    const char* program = argc > 0 ? argv[0] : "zib";
    Settings s;
    if (int code = ParseOptions(argc, argv, s, disks.size()); code >= 0) return code;
    if (s.version) {
        std::printf("zib %s\n", NALO_SUITE_VERSION);
        return kExitDone;
    }
    if (s.help) {
        Usage(stdout, program, disks.size());
        return kExitDone;
    }
    std::printf("Count of disks:%u\n", static_cast<unsigned>(disks.size()));
    if (s.diskChoices > 1) {
        Usage(stderr, program, disks.size());
        ErrorLine("Give one disk: a tool that writes to disks never chooses between two\n");
        return kExitRefused;
    }
    if (!s.diskPath && (s.disk == 0 || s.disk > disks.size())) {
        Usage(stderr, program, disks.size());
        ErrorLine("Illegal disk number " + std::to_string(s.disk) + "\n");
        return kExitRefused;
    }
    if (s.changes() > 1) {
        Usage(stderr, program, disks.size());
        ErrorLine("I don't set 2 flag together\n");
        return kExitRefused;
    }
    Disk disk;
    disk.path = s.diskPath ? *s.diskPath : disks[s.disk - 1];
    // The disk is only read; a confirmed change opens the partition it goes to.
    if (std::uint32_t code = OpenDisk(disk.path, disk.fd)) {
        ErrorLine("DosPhysicalDisk error: return code = " + std::to_string(code) + "\n");
        if (s.diskPath)
            ErrorLine("\"" + disk.path + "\" is no option and no disk (a disk device or a disk image): nothing changed\n");
        return kExitRefused;
    }
    std::printf("Disk: %s\n", disk.path.c_str());
    std::uint64_t bytes = 0;
    if (platform::QueryDeviceSize(disk.fd, bytes) != 0) {
        std::printf("rc=%u\n", 1u);
        close(disk.fd);
        return kExitDone;
    }
    platform::DiskGeometry geometry = platform::QueryDiskGeometry(disk.fd, bytes);
    disk.cylinders = geometry.cylinders;
    disk.heads = geometry.heads;
    disk.sectors = geometry.sectorsPerTrack;
    std::printf("Cylinders:%u Heads:%u Sectors:%u\n", disk.cylinders, disk.heads, disk.sectors);
    int code = WalkTables(disk, s, input, mounted);
    close(disk.fd);
    std::fflush(stdout);
    return code;
}

}  // namespace zib
