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
#include "command_line.h"
#include "device_file.h"
#include "disks.h"
#include "file_extraction.h"
#include "fs_query.h"
#include "deep_undelete.h"
#include "inode_listings.h"
#include "partition_naming.h"
#include "partition_walk.h"
#include "probe.h"
#include "rescue.h"
#include "rescue_access.h"
#include "suite_version.h"
#include "tree_rescue.h"
#include "unicode_conversion.h"

namespace rescue {
namespace {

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

// The MBR types a JFS volume is offered from; a GPT partition is judged by its content.
bool IsCandidate(const partitions::Partition& p) {
    return p.gpt || p.type == 0x07 || p.type == 0x17 || p.type == 0x35 || p.type == 0x83;
}

// The walk of a disk's tables: each JFS partition is offered in turn until the user takes
// one, or the partition asked for by its number is taken without a question.
class PartitionChoice : public partitions::WalkVisitor {
public:
    PartitionChoice(Rescue& r, const platform::DiskGeometry& g, const tools::PartitionNames& names,
                    std::optional<std::uint32_t> wanted)
            : r_(r), g_(g), names_(names), wanted_(wanted) {}

    // Reads with the walk's message on failure.
    std::uint32_t read(std::uint64_t sector, std::uint8_t* into) {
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
        if (wanted_ && names_.numberAt(p.start) != *wanted_) return false;
        if (!wanted_ && !IsCandidate(p)) return false;
        found = true;
        std::uint8_t boot[512];
        if (read(p.start, boot) != 0) return true;
        std::printf("Read abs sect %u  %u + %u\n", static_cast<unsigned>(p.start),
                    static_cast<unsigned>(p.extendedBase), static_cast<unsigned>(p.link));
        auto quiet = tools::QuietSectorReader(r_.device.fd);
        if (partitions::FileSystemOf(boot, p.start, quiet) != partitions::FileSystem::Jfs) return wanted_.has_value();
        std::uint64_t perCylinder = std::uint64_t{g_.heads} * g_.sectorsPerTrack;
        std::printf("OEM:%8.8s Label:\"%11.11s\" Absolute sector %u C:%u H:%u S:%u\n",
                    reinterpret_cast<const char*>(boot + 3), reinterpret_cast<const char*>(boot + 0x2B),
                    static_cast<unsigned>(p.start), static_cast<unsigned>(p.start / perCylinder),
                    static_cast<unsigned>((p.start % perCylinder) / g_.sectorsPerTrack),
                    static_cast<unsigned>(p.start % g_.sectorsPerTrack + 1));
        if (!wanted_ && !Confirmed(names_.nameAt(p.start))) return false;
        r_.device.partitionStart = p.start;
        std::printf("Offset:%lld\n", static_cast<long long>(p.start));
        chosen = true;
        return true;
    }
    bool found = false;   // the partition asked for by number is on the disk
    bool chosen = false;  // it holds JFS, or the user took one

private:
    bool Confirmed(const std::string& name) {
        std::printf("This partition[y,N]? %s\n", name.c_str());
        std::fflush(stdout);
        std::string word = ReadWord(r_.in);
        if (!word.empty() && (word[0] == 'y' || word[0] == 'Y')) return true;
        std::printf("Skipping %s\n", word.c_str());
        return false;
    }

    Rescue& r_;
    platform::DiskGeometry g_;
    const tools::PartitionNames& names_;
    std::optional<std::uint32_t> wanted_;
};

// The walk of a disk's tables: -1 when a partition was chosen, else the exit code.
int SelectPartition(Rescue& r, const std::string& disk, std::optional<std::uint32_t> wanted) {
    std::uint64_t bytes = 0;
    if (std::uint32_t code = platform::QueryDeviceSize(r.device.fd, bytes)) {
        std::printf("rc=%u\n", code);
        return wanted ? kExitFailure : kExitDone;
    }
    platform::DiskGeometry g = platform::QueryDiskGeometry(r.device.fd, bytes);
    std::printf("Cylinders:%u Heads:%u Sectors:%u\n", g.cylinders, g.heads, g.sectorsPerTrack);
    std::printf("size MBR %u & Part %u byte\n", 512u, 16u);
    auto quiet = tools::QuietSectorReader(r.device.fd);
    tools::PartitionNames names(disk, quiet, bytes / 512);
    PartitionChoice choice(r, g, names, wanted);
    partitions::WalkPartitions([&choice](std::uint64_t sector, std::uint8_t* into) { return choice.read(sector, into); },
                               bytes / 512, tools::kToolRules, choice);
    if (choice.chosen) return -1;
    if (!wanted) return kExitDone;
    if (!choice.found)
        ErrorLine("No partition %u on %s\n", *wanted, disk.c_str());
    else
        ErrorLine("Partition %u of %s holds no JFS volume\n", *wanted, disk.c_str());
    return kExitFailure;
}

// Returns -1 to go on, or the exit code.
int OpenSource(Rescue& r, const std::string& source, std::optional<std::uint32_t> partition) {
    if (IsDiskNumber(source)) {
        std::uint32_t disk = static_cast<std::uint32_t>(Decimal(source.c_str()));
        if (std::uint32_t code = platform::OpenPhysicalDisk(disk, r.device.fd)) {
            ErrorLine("Open failure on device %s. rc=%u:%x\n", source.c_str(), code, code);
            return kExitFailure;
        }
        r.device.physicalDisk = true;
        std::vector<std::string> disks = platform::PhysicalDiskPaths();
        return SelectPartition(r, disk - 1 < disks.size() ? disks[disk - 1] : source, partition);
    }
    if (IsDriveLetter(source) && !r.settings.imageFile) {
        ErrorLine("open failure on device %s. rc=%u:%x\n", source.c_str(), 15u, 15u);
        return kExitFailure;
    }
    // /F= names the file read in place of a drive letter; a source that is already an
    // image or a device is read itself.
    std::string path = IsDriveLetter(source) ? *r.settings.imageFile : source;
    if (std::uint32_t code = platform::OpenReadOnly(path, r.device.fd)) {
        ErrorLine("open failure on device %s. rc=%u:%x\n", source.c_str(), code, code);
        return kExitFailure;
    }
    struct stat info {};
    r.device.blockDevice = fstat(r.device.fd, &info) == 0 && S_ISBLK(info.st_mode);
    if (platform::IsMountedBlockDevice(path))
        std::printf("Warning: %s is mounted; what it holds may change while it is read\n", path.c_str());
    if (!partition) return -1;
    // A whole disk (its device or its image) read at one of its partitions.
    r.device.physicalDisk = true;
    return SelectPartition(r, path, partition);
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
    if (s.listAll) ListInodes(r);
    else if (s.undelete && s.deepSearch) DeepUndelete(r);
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

// A listing that could not be written whole, or a copy that was not, fails the run.
int EndOfRun(Rescue& r) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "Error write to standard output: what the run printed is not whole\n");
        return kExitIncomplete;
    }
    if (r.failures == 0) return kExitDone;
    ErrorLine("Not rescued whole: %u files or directories\n", r.failures);
    for (const std::string& what : r.failed) std::fprintf(stderr, "  %s\n", what.c_str());
    if (r.failures > r.failed.size())
        std::fprintf(stderr, "  and %u more (the lines above say which)\n", r.failures - static_cast<unsigned>(r.failed.size()));
    return kExitIncomplete;
}

}  // namespace

int RunRescue(int argc, char** argv, std::FILE* input) {
    Rescue r;
    r.in = input;
    RunResources resources{r};
    // Each message group shows at once, also in a pipe or a file, and keeps its place
    // beside the lines on standard error.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::clearerr(stdout);
    CommandLine line;
    ParseResult parsed = ParseCommandLine(argc, argv, r.settings, line);
    if (parsed.exitCode < 0 && line.version) {
        std::printf("salvonix %s\n", NALO_SUITE_VERSION);
        return kExitDone;
    }
    PrintTitle();
    if (parsed.exitCode < 0 && line.help) {
        for (const char* text : UsageLines()) std::printf("%s", text);
        return kExitDone;
    }
    if (parsed.exitCode >= 0) {
        ErrorLine("%s", parsed.error.c_str());
        return parsed.exitCode;
    }
    if (!line.source) {
        std::fflush(stdout);
        for (const char* text : UsageLines()) std::fprintf(stderr, "%s", text);
        return kExitFailure;
    }
    std::printf("%s\n", line.source->c_str());
    std::printf("%s\n", ProgramDirectory(argc > 0 ? argv[0] : "salvonix").c_str());
    for (const std::string& echo : line.echoes) std::printf("%s", echo.c_str());
    if (int code = OpenSource(r, *line.source, line.partition); code >= 0) return code;
    // The remount request is the whole of /R on a drive; there is nothing to detach or
    // remount here, so the run ends after its line.
    if (r.settings.remountOnly && r.device.blockDevice && !line.partition) {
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
    if (r.settings.outputGiven && chdir(r.settings.outputDir.c_str()) != 0) {
        ErrorLine("Wrong Output directory %s rc=%d\n", r.settings.outputDir.c_str(),
                     static_cast<int>(platform::CodeFromErrno(errno)));
        return kExitFailure;
    }
    RunAction(r);
    std::fflush(stdout);
    if (r.settings.outputGiven && haveSaved && chdir(saved.data()) != 0)
        ErrorLine("Can't restore default directory %s rc=%d\n", saved.data(),
                     static_cast<int>(platform::CodeFromErrno(errno)));
    std::printf("Salvonix end work\n");
    return EndOfRun(r);
}

}  // namespace rescue
