// nalo --list --recovery on the largest volumes: its peak memory (it writes each entry as
// it meets it, so the memory must not grow with the volume) and its time beside the
// library's own walk of the same tree in a fresh process: JFSReadDir in batches of 16
// from the root, and for each entry the two queries whose answers the listing shows
// (JFSQueryInodeInfo, JFSQueryStreams). The bare walk (JFSReadDir alone) and nalo's start
// (nalo --version) are shown too.
// Everything runs on the core this program starts on.
// Usage: list_streaming NALO IMAGE...   (bench/run.sh --million makes the largest)
// The fresh processes are this program again: list_streaming --walk|--bare-walk IMAGE.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "tessel.h"

namespace {

constexpr int kRounds = 3;
constexpr std::uint32_t kBatch = 16;
constexpr std::uint32_t kMostStreams = 64;

struct Walk {
    VolumeContext* volume;
    bool queries;
    std::set<std::uint32_t> entered;
    std::size_t entries = 0;

    void folder(std::uint32_t directory, int depth) {
        if (depth > 256 || !entered.insert(directory).second) return;
        std::vector<FileEntry> batch(kBatch);
        std::vector<std::uint32_t> folders;
        for (std::uint32_t start = 0;; start += kBatch) {
            std::uint32_t count = kBatch;
            std::uint32_t code = JFSReadDir(volume, batch.data(), directory, 0, &count, start, 1);
            for (std::uint32_t i = 0; i < count && i < kBatch; ++i) entry(batch[i], folders);
            if (code != 0 || count != kBatch) break;
        }
        for (std::uint32_t child : folders) folder(child, depth + 1);
    }

    void entry(const FileEntry& found, std::vector<std::uint32_t>& folders) {
        ++entries;
        const bool isFolder = (found.attributes & FILE_ATTR_DIRECTORY) != 0;
        if (isFolder) folders.push_back(found.inode);
        if (queries) {
            InodeInfo info;
            JFSQueryInodeInfo(volume, found.inode, 0, &info);
            if (isFolder) return;  // the listing asks a folder for no streams
            StreamEntry streams[kMostStreams];
            std::uint32_t count = kMostStreams;
            JFSQueryStreams(volume, found.inode, 0, streams, &count);
            entries += count < kMostStreams ? count : 0;
        }
    }
};

int RunWalk(const char* mode, const char* image) {
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    VolumeContext volume{};
    if (JFSOpen(image, &volume) != 0) return 1;
    Walk walk{&volume, std::strcmp(mode, "--walk") == 0, {}, 0};
    walk.folder(2, 0);
    JFSClose(&volume);
    std::printf("%zu\n", walk.entries);
    return 0;
}

// A command's time and its peak resident memory in KiB; time -1 when it failed.
struct Measured {
    double seconds = -1;
    long peakKiB = 0;
};

Measured RunMeasured(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    bench::Clock::time_point start = bench::Clock::now();
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Measured measured;
    if (spawned != 0) return measured;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) measured.seconds = bench::Seconds(start);
    measured.peakKiB = usage.ru_maxrss;
    return measured;
}

Measured BestMeasured(const std::vector<std::string>& command) {
    Measured best = RunMeasured(command);  // warms the cache
    if (best.seconds < 0) return best;
    best.seconds = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        Measured once = RunMeasured(command);
        if (once.seconds < 0) return once;
        if (once.seconds < best.seconds) best.seconds = once.seconds;
        if (once.peakKiB > best.peakKiB) best.peakKiB = once.peakKiB;
    }
    return best;
}

void Compare(const std::string& nalo, const std::string& image) {
    const std::string self = bench::Self();
    Measured ours = BestMeasured({nalo, "--list", "--recovery", image});
    Measured walk = BestMeasured({self, "--walk", image});
    Measured bare = BestMeasured({self, "--bare-walk", image});
    // What nalo takes before it reads anything (loading its libraries), the same for a
    // volume of any size: shown so that a small volume's ratio can be read.
    Measured start = BestMeasured({nalo, "--version"});
    std::printf("%s:\n", image.c_str());
    std::printf("  nalo --list --recovery %.3f s, peak %.1f MiB (aim 64 or less); its start alone (--version) %.3f s\n",
                ours.seconds, ours.peakKiB / 1024.0, start.seconds);
    std::printf("  library walk with the listing's queries %.3f s: ratio %.2f (aim 1.30 or less)\n", walk.seconds,
                bench::Ratio(ours.seconds, walk.seconds));
    std::printf("  bare walk (JFSReadDir alone) %.3f s: ratio %.2f\n", bare.seconds, bench::Ratio(ours.seconds, bare.seconds));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && argv[1][0] == '-') return RunWalk(argv[1], argv[2]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s NALO IMAGE...\n", argv[0]);
        return 2;
    }
    // One core for this program and the commands it runs (they inherit it), so that the
    // load of the machine's other work falls on both sides alike.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    for (int i = 2; i < argc; ++i) Compare(argv[1], argv[i]);
    return 0;
}
