// The rescue program's walks (tree print, undelete and directory listings, a file by
// path) on a real volume whose metadata the fuzzer patches, run as a library call.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "salvonix.h"

namespace {

// Stays unpatched for the life of the process, so the bytes to put back come from here and not
// from the disk file.
std::vector<std::uint8_t>* pristine = nullptr;
std::vector<fuzzing::Window> windows;
int disk = -1;
std::string diskPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pristine = new std::vector<std::uint8_t>(fuzzing::LoadImage(NALO_FUZZ_JFS_IMAGE));
    // The same metadata as the reader's target: superblocks, aggregate inodes, the start
    // of the inode map and the first inode extents.
    windows = {{0x8000, 512}, {0xB000, 0x4000}, {0xF000, 512}, {0x10000, 0x40000}};
    disk = memfd_create("fuzz-volume", MFD_CLOEXEC);
    if (disk < 0 || write(disk, pristine->data(), pristine->size()) != static_cast<ssize_t>(pristine->size())) return 1;
    // The rescue program takes a path, so the descriptor is named through /proc; the path resolves
    // only while disk stays open.
    diskPath = "/proc/self/fd/" + std::to_string(disk);
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint64_t total = 0;
    for (const fuzzing::Window& w : windows) total += w.length;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> patched;
    // The input is a run of records: a 3-byte little-endian position, a length byte, then up to
    // that many patch bytes. A tail under four bytes is ignored, and a last record cut short
    // patches with what is left.
    for (std::size_t at = 0; at + 4 <= size;) {
        std::uint64_t position = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % total;
        std::size_t length = data[at + 3];
        at += 4;
        for (std::size_t i = 0; i < length && at < size; ++i, ++at) {
            // The windows count as one joined range, and a run past its end wraps to the first.
            // Position 600 passes the first 512 bytes and lands 88 into the second window, at
            // 0xB058.
            std::uint64_t p = (position + i) % total;
            for (const fuzzing::Window& w : windows) {
                if (p < w.length) {
                    pwrite(disk, &data[at], 1, static_cast<off_t>(w.offset + p));
                    // Saving the pristine value, not the current one, lets a byte patched twice be
                    // restored in any order.
                    patched.push_back({w.offset + p, (*pristine)[w.offset + p]});
                    break;
                }
                p -= w.length;
            }
        }
    }
    const std::string output = "/O=" + fuzzing::FreshOutputFolder();
    // Single options are repeated to fill the three slots, so argv has five entries in every run.
    const char* actions[][3] = {{"/D=2", "/D=2", "/D=2"}, {"/U", "/U", "/U"}, {"/S", "/S", "/S"},
                                {"/G=/deep/l1/l2/l3/l4/l5/l6/leaf.txt", output.c_str(), "/D=1"}};
    for (auto& action : actions) {
        std::string program = "salvonix";
        std::vector<char*> argv = {program.data(), diskPath.data(), const_cast<char*>(action[0]),
                                   const_cast<char*>(action[1]), const_cast<char*>(action[2])};
        // Any question meets end of file at once instead of waiting for input.
        std::FILE* answers = std::fopen("/dev/null", "r");
        rescue::RunRescue(static_cast<int>(argv.size()), argv.data(), answers);
        std::fclose(answers);
    }
    // Without this, patches would leak into the next input and a crash might not reproduce from
    // its own input.
    for (const auto& [offset, value] : patched) pwrite(disk, &value, 1, static_cast<off_t>(offset));
    return 0;
}
