// Saving through the application against the library alone, on the benchmark volumes:
//   large: the 512 MiB file through the save progress dialog (its copy job on a thread,
//          its figures read every 50 ms, offscreen) vs JFSReadAll straight into a new file;
//   tree:  ten folders of small files saved as trees by the dialog vs a walk with
//          JFSReadDir, mkdir and JFSReadAll straight into new files.
// Ratios are direct time / application time (aim 0.90 or more); each is also shown
// against a direct copy that posts the event semaphore and sets the files' times, the
// two things a save must do beyond the bytes.
// The save ends its copied files (length, times, close) on a second thread: pinned, give
// it two cores at least (taskset -c 5,6), as a user's machine has.
// Usage: save_throughput IMAGE [OUTPUT_FOLDER]   (OUTPUT_FOLDER defaults to /dev/shm)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "copy_job.h"
#include "progress_dialog.h"
#include "semaphores.h"
#include "tessel.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 5;
constexpr std::size_t kTreeFolders = 10;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::vector<FileEntry> List(VolumeContext* volume, std::uint32_t directory) {
    std::vector<FileEntry> all;
    std::vector<FileEntry> batch(16);
    for (std::uint32_t start = 0;;) {
        std::uint32_t count = 16;
        if (JFSReadDir(volume, batch.data(), directory, 0, &count, start, 1) != 0 || count > 16) break;
        all.insert(all.end(), batch.begin(), batch.begin() + count);
        start += count;
        if (count != 16) break;
    }
    return all;
}

std::uint32_t CopyDirect(VolumeContext* volume, std::uint32_t inode, const std::string& path,
                         std::uint32_t semaphore = 0) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 5;
    std::uint64_t blocks = 0;
    std::uint32_t code = JFSReadAll(volume, semaphore, static_cast<std::uint32_t>(fd), inode, 0, &blocks);
    close(fd);
    return code;
}

// With `semaphore` the copies also post it and get their times, as a save must.
std::size_t TreeDirect(VolumeContext* volume, std::uint32_t directory, const std::string& folder,
                       std::uint32_t semaphore = 0) {
    std::size_t files = 0;
    for (const FileEntry& entry : List(volume, directory)) {
        std::string path = folder + "/" + entry.name;
        if ((entry.attributes & FILE_ATTR_DIRECTORY) != 0) {
            mkdir(path.c_str(), 0755);
            files += TreeDirect(volume, entry.inode, path, semaphore);
        } else if (CopyDirect(volume, entry.inode, path, semaphore) == 0) {
            if (semaphore != 0) nalo::ApplyTimes(path, nalo::TimesOf(entry));
            ++files;
        }
    }
    return files;
}

nalo::SaveItem ItemOf(const FileEntry& entry) {
    return {entry.inode, entry.name, entry.size, (entry.attributes & FILE_ATTR_DIRECTORY) != 0, nalo::TimesOf(entry), {}};
}

void Empty(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

struct Pair {
    double direct = 1e9, application = 1e9;
    void report(const char* what, const std::string& detail) const {
        std::printf("%s: %s\n  direct %.3f s, application %.3f s: ratio %.2f (aim 0.90 or more)\n", what, detail.c_str(),
                    direct, application, direct / application);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IMAGE [OUTPUT_FOLDER]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    VolumeContext volume{};
    if (std::uint32_t code = JFSOpen(argv[1], &volume)) {
        std::fprintf(stderr, "cannot open %s: %u\n", argv[1], code);
        return 1;
    }
    fs::path out = fs::path(argc > 2 ? argv[2] : "/dev/shm") / ("nalo-save-bench-" + std::to_string(getpid()));

    std::vector<FileEntry> root = List(&volume, 2);
    const FileEntry* large = nullptr;
    std::vector<FileEntry> folders;
    for (const FileEntry& entry : root) {
        if (std::strcmp(entry.name, "large.bin") == 0) large = &entry;
        if ((entry.attributes & FILE_ATTR_DIRECTORY) != 0 && entry.name[0] == 'd' && folders.size() < kTreeFolders)
            folders.push_back(entry);
    }
    if (!large || folders.size() < kTreeFolders) {
        std::fprintf(stderr, "%s: not a benchmark volume\n", argv[1]);
        return 1;
    }
    std::vector<nalo::SaveItem> folderItems;
    for (const FileEntry& folder : folders) folderItems.push_back(ItemOf(folder));

    Pair big, tree;
    double posting = 1e9;       // the direct copy with the event semaphore the dialog passes
    double treeRequired = 1e9;  // the direct tree with the semaphore and the files' times
    platform::EventSemaphore semaphore;
    std::size_t treeFiles = 0;
    nalo::SaveOutcome outcome;
    for (int round = 0; round <= kRounds; ++round) {  // round 0 warms the cache
        Empty(out);
        Clock::time_point start = Clock::now();
        CopyDirect(&volume, large->inode, (out / "large.bin").string());
        double direct = Seconds(start);
        Empty(out);
        start = Clock::now();
        outcome = nalo::RunSaveDialog(nullptr, &volume, (out / "large.bin").string(), {ItemOf(*large)}, true);
        double app = Seconds(start);
        if (round > 0) big = {std::min(big.direct, direct), std::min(big.application, app)};
        Empty(out);
        start = Clock::now();
        CopyDirect(&volume, large->inode, (out / "large.bin").string(), semaphore.handle());
        if (round > 0) posting = std::min(posting, Seconds(start));

        Empty(out);
        start = Clock::now();
        treeFiles = 0;
        for (const FileEntry& folder : folders) {
            std::string path = (out / folder.name).string();
            mkdir(path.c_str(), 0755);
            treeFiles += TreeDirect(&volume, folder.inode, path);
        }
        direct = Seconds(start);
        Empty(out);
        start = Clock::now();
        outcome = nalo::RunSaveDialog(nullptr, &volume, out.string(), folderItems, true);
        app = Seconds(start);
        if (round > 0) tree = {std::min(tree.direct, direct), std::min(tree.application, app)};
        Empty(out);
        start = Clock::now();
        for (const FileEntry& folder : folders) {
            std::string path = (out / folder.name).string();
            mkdir(path.c_str(), 0755);
            TreeDirect(&volume, folder.inode, path, semaphore.handle());
        }
        if (round > 0) treeRequired = std::min(treeRequired, Seconds(start));
    }
    fs::remove_all(out);
    big.report("large", std::to_string(large->size >> 20) + " MiB");
    std::printf("  direct with the event semaphore posted per block %.3f s: ratio %.2f\n", posting,
                posting / big.application);
    tree.report("tree", std::to_string(treeFiles) + " files in " + std::to_string(folders.size()) +
                            " folders; the dialog saved " + std::to_string(outcome.saved));
    std::printf("  direct with the event semaphore and the files' times %.3f s: ratio %.2f\n", treeRequired,
                treeRequired / tree.application);
    JFSClose(&volume);
    return 0;
}
