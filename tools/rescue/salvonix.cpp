/*
 * Runs one rescue from the command line to the exit code. The first argument names the source and
 * the rest fill r.settings; the source is then opened, the geometry chosen, name conversion
 * prepared and the output directory entered, in that order. RunAction picks a single action from
 * the settings. The steps share one Rescue object, and option parsing and source opening return -1
 * to go on or an exit code to stop. For a physical disk the user first picks a partition, whose
 * start becomes the base of later volume reads.
 */
#include "salvonix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codes.h"
#include "device_file.h"
#include "disks.h"
#include "file_extraction.h"
#include "fs_query.h"
#include "inode_listings.h"
#include "partition_walk.h"
#include "probe.h"
#include "rescue.h"
#include "rescue_access.h"
#include "tree_rescue.h"
#include "unicode_conversion.h"

namespace rescue {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailure = 1;
constexpr int kExitBadOption = 2;
constexpr int kExitIncomplete = 3;  // the run ended, but something was not rescued whole

const char* const kUsage[] = {
    ("Usage: Salvonix <block device or file> [/I=inumber] [/S[=inumber]] [/D[=N]] [/R] [/CPcpnumber] [/U[=inumber]] "
     "[/G=filename] [/O=path] [/A] [/2] [/N]\n\n"),
    "Default: /I=2, /CP1251\n",
    "<block device> - letter of rescuered drive (C:. D: e.t.c.), or number of physical disk (1:, 2: e.t.c.)\n",
    "D      - print directory & file only (with inode number) with level down N\n",
    "R      - remount drive\n",
    "I      - starting inode (directory)\n",
    "G=file - get file with fullpath specified, without drive letter\n",
    "O=path - path, where save rescuered files & dir\n",
    "U      - undelete file\n",
    "CP     - additional codepage\n",
    "S      - search any dir[=with parent inode]\n",
    "A      - search all\n",
    "2      - try 2nd superblock first\n",
    "N      - with /U=*: name undeleted files as the volume's log and directories still tell\n",
};

void PrintTitle() {
    std::printf("         Salvonix\n");
    std::printf("Rescue files from damaged JFS %s %u.%u.\n", "V", 2u, 22u);
    std::printf("Reads the volume directly and never writes to it.\n");
    std::printf("Sources: a block device, a volume image, or n: for physical disk n.\n");
    std::printf("Copies go to the current directory or the one named by /O=.\n");
    std::fflush(stdout);
}

// Stops at the first character that cannot belong to the number, so "12:" gives 12, and text
// without a leading number gives 0.
long Decimal(const char* text) { return std::strtol(text, nullptr, 10); }

// Returns -1 to go on, or the exit code.
int ParseOptions(Rescue& r, int argc, char** argv) {
    RescueSettings& s = r.settings;
    // argv[1] is the source, so options start at index 2.
    for (int i = 2; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] != '/' && argument[0] != '-') continue;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(argument[1])));
        // The value starts after three characters: the slash, the letter, and the = or the P of
        // /CP. So "/I=2" gives "2" and "/CP1251" gives "1251". The length test keeps the pointer
        // inside the string for "/D", which is only two characters long.
        const char* value = std::strlen(argument) >= 3 ? argument + 3 : "";
        const bool hasValue = *value != '\0';
        switch (letter) {
        case 'I': s.startInode = static_cast<std::uint32_t>(Decimal(value)); break;
        case 'S': {
            // No directory has parent 0: a value that reads as 0 asks for every directory,
            // where it would otherwise turn the listing into a tree rescue.
            std::int32_t parent = hasValue ? static_cast<std::int32_t>(Decimal(value)) : 0;
            // Must not be 0, since RunAction takes 0 as no search: "/S" and "/S=0" give 1, "/S=40"
            // gives 40.
            s.searchDirs = parent != 0 ? parent : 1;
            break;
        }
        case 'D':
            ++s.printOnly;
            s.levelLimit = static_cast<std::uint32_t>(Decimal(value));
            break;
        case 'R':
            // Ends the run only when the source is opened as a block device; with an image file or
            // a disk number RunRescue goes on to its action.
            s.remountOnly = 1;
            std::printf("Remounting....\n");
            break;
        case 'C':
            if (std::strlen(value) > 4) {
                std::printf("Wrong codepage %s\n", value);
                return kExitFailure;
            }
            s.extraCodepage = std::string("IBM-") + value;
            break;
        case 'U':
            ++s.undelete;
            // "/U=*" sets 1 and "/U=40" sets 40; a bare "/U" leaves undeleteParent as it was.
            if (*value == '*') s.undeleteParent = 1;
            else if (hasValue) s.undeleteParent = static_cast<std::int32_t>(Decimal(value));
            break;
        case 'G':
            s.getPath = std::string(value).substr(0, PATH_MAX);
            std::printf("Opt G: %s\n", s.getPath->c_str());
            break;
        case 'O':
            s.outputGiven = true;
            s.outputDir = value;
            break;
        case 'A': s.searchAll = 1; break;
        case '2': s.secondCopyFirst = true; break;
        case 'F':
            s.imageFile = value;
            std::printf("Opt F %s\n", value);
            break;
        case 'J': s.listAll = 1; break;
        case 'N': s.namesFromLog = true; break;
        default: std::printf("Illegal options \"%s\"\n", argument + 1); return kExitBadOption;
        }
    }
    return -1;
}

// True for one or more digits and a final colon, as in "1:" or "12:". A lone ":" fails the length
// test. No source passes both this and IsDriveLetter, since the first character is a digit here
// and a letter there.
bool IsDiskNumber(const std::string& source) {
    if (source.size() < 2 || source.back() != ':') return false;
    for (std::size_t i = 0; i + 1 < source.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(source[i]))) return false;
    return true;
}

bool IsDriveLetter(const std::string& source) {
    return source.size() == 2 && source[1] == ':' && std::isalpha(static_cast<unsigned char>(source[0]));
}

std::string ReadWord(std::FILE* in) {
    // 63 characters and the terminator fill the buffer. Blank lines are skipped by %s, and end of
    // input gives an empty word, which the partition prompt takes as a no.
    char word[64] = {};
    if (std::fscanf(in, "%63s", word) != 1) return {};
    return word;
}

bool IsExtended(std::uint8_t type) { return type == 0x05; }
constexpr partitions::MbrRules kRules{IsExtended, false};

// The MBR types a JFS volume is offered from; a GPT partition is judged by its content.
bool IsCandidate(const partitions::Partition& p) {
    return p.gpt || p.type == 0x07 || p.type == 0x17 || p.type == 0x35 || p.type == 0x83;
}

// The interactive walk of a physical disk's tables: each JFS partition is offered in
// turn until the user takes one.
class PartitionChoice : public partitions::WalkVisitor {
public:
    PartitionChoice(Rescue& r, const platform::DiskGeometry& g) : r_(r), g_(g) {}

    // Reads with the walk's message on failure.
    std::uint32_t read(std::uint64_t sector, std::uint8_t* into) {
        // Sectors count from the start of the disk, so this reads the descriptor directly and not
        // through ReadVolume, which would add partitionStart. A short read without an error code
        // is reported as 1.
        platform::ReadResult read = platform::ReadAt(r_.device.fd, sector * 512, into, 512);
        if (!read.complete()) std::printf("rc=%u\n", read.code ? read.code : 1u);
        return read.complete() ? 0 : 1;
    }
    void entry(const partitions::TableEntry& e) override {
        std::printf("Boot %2.2x Code %2.2x Abs=%u:%x\n", e.boot, e.type, e.firstSector, e.firstSector);
    }
    void tableEnd(std::uint64_t next) override {
        std::printf("Read part:%u sh:%u\n", static_cast<unsigned>(next), 0u);
    }
    bool partition(const partitions::Partition& p) override {
        // True ends the walk and false moves on to the next partition. The type is only a first
        // filter; the content decides below.
        if (!IsCandidate(p)) return false;
        std::uint8_t boot[512];
        // An unreadable boot sector ends the walk too; `chosen` then stays false, which tells this
        // apart from a partition taken.
        if (read(p.start, boot) != 0) return true;
        std::printf("Read abs sect %u  %u + %u\n", static_cast<unsigned>(p.start),
                    static_cast<unsigned>(p.extendedBase), static_cast<unsigned>(p.link));
        auto quiet = [this](std::uint64_t sector, std::uint8_t* into) {
            return platform::ReadAt(r_.device.fd, sector * 512, into, 512).complete() ? 0u : 1u;
        };
        if (partitions::FileSystemOf(boot, p.start, quiet) != partitions::FileSystem::Jfs) return false;
        // With 255 heads and 63 sectors per track a cylinder has 16065 sectors, so start 2048
        // prints as C:0 H:32 S:33; sectors count from 1, hence the + 1 below.
        std::uint64_t perCylinder = std::uint64_t{g_.heads} * g_.sectorsPerTrack;
        std::printf("OEM:%8.8s Label:\"%11.11s\" Absolute sector %u C:%u H:%u S:%u\n",
                    reinterpret_cast<const char*>(boot + 3), reinterpret_cast<const char*>(boot + 0x2B),
                    static_cast<unsigned>(p.start), static_cast<unsigned>(p.start / perCylinder),
                    static_cast<unsigned>((p.start % perCylinder) / g_.sectorsPerTrack),
                    static_cast<unsigned>(p.start % g_.sectorsPerTrack + 1));
        std::printf("This partition[y,N]?\n");
        std::fflush(stdout);
        std::string word = ReadWord(r_.in);
        if (!word.empty() && (word[0] == 'y' || word[0] == 'Y')) {
            // Kept in sectors; ReadDevice multiplies it by 512 and adds it to the volume offset.
            r_.device.partitionStart = p.start;
            std::printf("Offset:%lld\n", static_cast<long long>(p.start));
            chosen = true;
            return true;
        }
        std::printf("Skipping %s\n", word.c_str());
        return false;
    }
    bool chosen = false;

private:
    Rescue& r_;
    platform::DiskGeometry g_;
};

// The walk of a physical disk's tables: true when the user chose a partition.
bool SelectPartition(Rescue& r) {
    std::uint64_t bytes = 0;
    // The size is needed twice: to derive the geometry and, divided by 512, as the sector count
    // given to the walk.
    if (std::uint32_t code = platform::QueryDeviceSize(r.device.fd, bytes)) {
        std::printf("rc=%u\n", code);
        return false;
    }
    platform::DiskGeometry g = platform::QueryDiskGeometry(r.device.fd, bytes);
    std::printf("Cylinders:%u Heads:%u Sectors:%u\n", g.cylinders, g.heads, g.sectorsPerTrack);
    std::printf("size MBR %u & Part %u byte\n", 512u, 16u);
    PartitionChoice choice(r, g);
    // `choice` serves both as reader and as visitor, so table reads that fail print their rc line
    // and the answer stays in `chosen`.
    partitions::WalkPartitions([&choice](std::uint64_t sector, std::uint8_t* into) { return choice.read(sector, into); },
                               bytes / 512, kRules, choice);
    return choice.chosen;
}

// The file or device read, so that no output of the run can replace it.
void RememberSource(Rescue& r) {
    struct stat info {};
    if (fstat(r.device.fd, &info) == 0) r.device.identity = std::make_pair(std::uint64_t{info.st_dev}, std::uint64_t{info.st_ino});
}

// Returns -1 to go on, or the exit code.
int OpenSource(Rescue& r, const std::string& source) {
    if (IsDiskNumber(source)) {
        std::uint32_t disk = static_cast<std::uint32_t>(Decimal(source.c_str()));
        if (std::uint32_t code = platform::OpenPhysicalDisk(disk, r.device.fd)) {
            std::printf("Open failure on device %s. rc=%u:%x\n", source.c_str(), code, code);
            return kExitFailure;
        }
        r.device.physicalDisk = true;
        RememberSource(r);
        // A run in which no partition is taken ends with code 0, not as a failure.
        return SelectPartition(r) ? -1 : kExitDone;
    }
    // A drive letter cannot be opened here without /F=. This return also guarantees that imageFile
    // holds a value when it is dereferenced below.
    if (IsDriveLetter(source) && !r.settings.imageFile) {
        std::printf("open failure on device %s. rc=%u:%x\n", source.c_str(), 15u, 15u);
        return kExitFailure;
    }
    // /F= names the file read in place of a drive letter; a source that is already an
    // image or a device is read itself.
    std::string path = IsDriveLetter(source) ? *r.settings.imageFile : source;
    if (std::uint32_t code = platform::OpenReadOnly(path, r.device.fd)) {
        std::printf("open failure on device %s. rc=%u:%x\n", source.c_str(), code, code);
        return kExitFailure;
    }
    RememberSource(r);
    struct stat info {};
    // ReadVolume uses this flag to tell a read past the end of a device from an image that ends
    // early, and RunRescue uses it for /R.
    r.device.blockDevice = fstat(r.device.fd, &info) == 0 && S_ISBLK(info.st_mode);
    if (platform::IsMountedBlockDevice(path))
        std::printf("Warning: %s is mounted; what it holds may change while it is read\n", path.c_str());
    return -1;
}

void PrepareConversion(Rescue& r) {
    std::uint32_t codePage = platform::QueryProcessCodePage();
    r.localCodepage = "IBM-" + std::to_string(codePage);
    std::string name;
    // The code page number is tried first, and the name of the code set only when the number gives
    // no converter name.
    std::uint32_t code = platform::ConversionNameOf(codePage, name);
    if (code != 0 && !platform::QueryProcessCodeset().empty()) {
        // A code set the code page numbers do not cover: iconv may still know it by name.
        name = platform::QueryProcessCodeset();
        r.localCodepage = name;
        code = 0;
    }
    if (code == 0) code = platform::CreateConversionObject(name, r.conversion);
    if (code != 0) std::printf("Error load UCONV.DLL %d\n", static_cast<int>(code));
    // Comes last so that it replaces either name set above.
    if (codePage == platform::kCodePageUtf8) r.localCodepage = "UTF-8";
}

void RunAction(Rescue& r) {
    const RescueSettings& s = r.settings;
    // One action per run, and the order of the tests decides between options: with both /U and /G=
    // the undelete runs and the path is ignored. With none of them getfile starts from startInode.
    if (s.listAll) ListInodes(r);
    else if (s.undelete) Undelete(r);
    else if (s.searchDirs) SearchDirectories(r);
    else if (s.getPath) FindFile(r, *s.getPath);
    else if (s.searchAll) SearchAll(r);
    else getfile(r, s.startInode);
}

std::string ProgramDirectory(const char* program) {
    // "/opt/tools/salvonix" gives "/opt/tools"; a bare name without a slash gives ".".
    std::string path = program;
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// What a run holds until it ends, whichever way it ends.
struct RunResources {
    Rescue& r;
    ~RunResources() {
        // Both are checked because a run can end before either was obtained, for instance on a
        // wrong option.
        if (r.conversion != nullptr) platform::FreeConversionObject(r.conversion);
        if (r.device.fd >= 0) platform::CloseFile(r.device.fd);
    }
};

}  // namespace

int RunRescue(int argc, char** argv, std::FILE* input) {
    Rescue r;
    r.in = input;
    // Declared after r, so it is destroyed first and its reference is still valid then; it covers
    // the early returns below.
    RunResources resources{r};
    // Each message group shows at once, also in a pipe or a file, and keeps its place
    // beside the lines on standard error.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    PrintTitle();
    if (argc < 2) {
        for (const char* line : kUsage) std::printf("%s", line);
        return kExitFailure;
    }
    std::printf("%s\n", argv[1]);
    std::printf("%s\n", ProgramDirectory(argv[0]).c_str());
    if (int code = ParseOptions(r, argc, argv); code >= 0) return code;
    if (int code = OpenSource(r, argv[1]); code >= 0) return code;
    // The remount request is the whole of /R on a drive; there is nothing to detach or
    // remount here, so the run ends after its line.
    if (r.settings.remountOnly && r.device.blockDevice) {
        std::printf("Salvonix end work\n");
        std::fflush(stdout);
        return kExitDone;
    }
    ChooseSuperblock(r);
    std::printf("Aggregate Block Size: %lu ", static_cast<unsigned long>(r.geometry.blockSize));
    std::printf("Log size for it: %lu Total blocks %lld\n", static_cast<unsigned long>(r.geometry.l2BlockSize),
                static_cast<long long>(r.geometry.totalBlocks));
    PrepareConversion(r);

    std::vector<char> saved(PATH_MAX + 1, '\0');
    bool haveSaved = getcwd(saved.data(), saved.size()) != nullptr;
    // Done after the source is open, so a relative source path is resolved against the directory
    // the program was started in, and relative output paths against the new one.
    if (r.settings.outputGiven && chdir(r.settings.outputDir.c_str()) != 0) {
        ErrorLine("Wrong Output directory %s rc=%d\n", r.settings.outputDir.c_str(),
                     static_cast<int>(platform::CodeFromErrno(errno)));
        return kExitFailure;
    }
    RunAction(r);
    std::fflush(stdout);
    // A failure here is only reported and leaves the exit code alone.
    if (r.settings.outputGiven && haveSaved && chdir(saved.data()) != 0)
        ErrorLine("Can't restore default directory %s rc=%d\n", saved.data(),
                     static_cast<int>(platform::CodeFromErrno(errno)));
    std::printf("Salvonix end work\n");
    std::fflush(stdout);
    return r.failures != 0 ? kExitIncomplete : kExitDone;
}

}  // namespace rescue
