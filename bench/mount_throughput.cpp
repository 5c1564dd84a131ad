// nalofs throughput: the benchmark volume's large file read through the mount (`cat` of
// it into a file on tmpfs, each run on a fresh mount, so that none of its pages is
// cached by the kernel) vs JFSReadAll of it in a fresh process into the same file. The
// volume image itself is warm in the page cache for both. Aim: ratio >= 0.8.
// Usage: mount_throughput NALOFS IMAGE...   (the benchmark volumes of bench/run.sh)
// The fresh copy is this program again: mount_throughput --copy IMAGE INODE OUTPUT.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "fresh_process.h"

namespace {

constexpr int kRounds = 3;
const char* kLargeFile = "large.bin";

std::uint32_t InodeOfRootEntry(VolumeContext* volume, const char* name) {
    std::vector<FileEntry> batch(16);
    for (std::uint32_t skip = 0;;) {
        std::uint32_t count = 16;
        if (JFSReadDir(volume, batch.data(), 2, 0, &count, skip, 1) != 0 || count == 0) return 0;
        for (std::uint32_t i = 0; i < count && i < 16; ++i)
            if (std::strcmp(batch[i].name, name) == 0) return batch[i].inode;
        if (count < 16) return 0;
        skip += count;
    }
}

bool IsMountPoint(const std::string& path) {
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == path) return true;
    }
    return false;
}

// One run on a fresh mount: the time of `cat` of the large file into `output`.
double TimeThroughMount(const std::string& nalofs, const std::string& image, const std::string& point,
                        const std::string& output) {
    pid_t child = fork();
    if (child == 0) {
        execl(nalofs.c_str(), nalofs.c_str(), image.c_str(), point.c_str(), "-f", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int waited = 0; waited < 1200 && !IsMountPoint(point); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double took = -1;
    if (IsMountPoint(point)) {
        bench::Truncate(output);
        took = bench::TimeCommand({"cat", point + "/" + kLargeFile}, output);
        std::system(("fusermount3 -u '" + point + "'").c_str());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return took;
}

bool SameBytes(const std::string& a, const std::string& b) {
    return bench::TimeCommand({"cmp", "-s", a, b}) >= 0;
}

int Measure(const std::string& nalofs, const std::string& image) {
    VolumeContext volume{};
    if (JFSOpen(image.c_str(), &volume) != 0) {
        std::fprintf(stderr, "cannot open %s\n", image.c_str());
        return 1;
    }
    std::uint32_t large = InodeOfRootEntry(&volume, kLargeFile);
    JFSClose(&volume);
    if (large == 0) {
        std::fprintf(stderr, "%s holds no /%s\n", image.c_str(), kLargeFile);
        return 1;
    }
    char point[] = "/tmp/mount-throughput-XXXXXX";
    if (mkdtemp(point) == nullptr) return 1;
    const std::string direct = "/dev/shm/mount-throughput-direct", mounted = "/dev/shm/mount-throughput-mounted";
    const std::string self = bench::Self();
    double reference = bench::Best(kRounds, [&] {
        return bench::TimeCommand({self, "--copy", image, std::to_string(large), direct});
    });
    double ours = bench::Best(kRounds, [&] { return TimeThroughMount(nalofs, image, point, mounted); });
    struct stat status {};
    stat(direct.c_str(), &status);
    const bool same = SameBytes(direct, mounted);
    std::printf("%s: /%s (%lld bytes) JFSReadAll into a file %.3f s, through nalofs (cat) %.3f s: ratio %.2f "
                "(aim >= 0.8)%s\n",
                image.c_str(), kLargeFile, static_cast<long long>(status.st_size), reference, ours,
                ours > 0 ? reference / ours : 0.0, same ? "" : "  BYTES DIFFER");
    unlink(direct.c_str());
    unlink(mounted.c_str());
    rmdir(point);
    return reference > 0 && ours > 0 && same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    if (argc == 5 && std::strcmp(argv[1], "--copy") == 0) {
        VolumeContext volume{};
        if (JFSOpen(argv[2], &volume) != 0) return 1;
        int result = bench::CopyTask(&volume, static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)), argv[4]);
        JFSClose(&volume);
        return result;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: mount_throughput NALOFS IMAGE...\n");
        return 2;
    }
    int result = 0;
    for (int i = 2; i < argc; ++i) result |= Measure(argv[1], argv[i]);
    return result;
}
