// zib's report: the partition walk of a disk (MBR, extended chain, GPT) and the report of
// each JFS partition's superblock, on a real disk image whose table sectors, boot sectors
// and superblocks the fuzzer patches. Only the report runs: no change option is given.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "zib.h"

namespace {

fuzzing::PatchedVolume* disk = nullptr;
int diskFile = -1;

// Sectors that end in the boot signature (tables and boot sectors), those that hold a
// JFS superblock, and the first sector of the partition each superblock belongs to.
void FindWindows(fuzzing::PatchedVolume& v) {
    const std::vector<std::uint8_t>& image = v.image();
    int tables = 0, superblocks = 0;
    for (std::size_t at = 0; at + 512 <= image.size(); at += 512) {
        if (image[at + 510] == 0x55 && image[at + 511] == 0xAA && tables < 16) {
            v.addWindow(at, 512);
            ++tables;
        }
        if (std::memcmp(&image[at], "JFS1", 4) == 0 && superblocks < 8) {
            v.addWindow(at, 512);
            if (at >= 64 * 512) v.addWindow(at - 64 * 512, 512);
            ++superblocks;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    disk = new fuzzing::PatchedVolume(fuzzing::LoadImage(NALO_FUZZ_DISK_IMAGE));
    FindWindows(*disk);
    diskFile = memfd_create("fuzz-disk", MFD_CLOEXEC);
    const std::vector<std::uint8_t>& image = disk->image();
    if (diskFile < 0 || write(diskFile, image.data(), image.size()) != static_cast<ssize_t>(image.size())) std::abort();
    static std::string disks = "/proc/self/fd/" + std::to_string(diskFile);
    setenv("NALO_DISKS", disks.c_str(), 1);
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool second = size > 0 && (data[0] & 1);
    if (size > 0) ++data, --size;
    disk->apply(data, size);
    disk->forEachChanged([](std::uint64_t at, std::uint8_t value) { pwrite(diskFile, &value, 1, static_cast<off_t>(at)); });
    std::string program = "zib", option = "-2";
    std::vector<char*> argv = {program.data()};
    if (second) argv.push_back(option.data());
    std::FILE* answers = std::fopen("/dev/null", "r");
    zib::RunZib(static_cast<int>(argv.size()), argv.data(), answers);
    std::fclose(answers);
    return 0;
}
