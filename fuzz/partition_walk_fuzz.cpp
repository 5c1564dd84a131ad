// The partition walk (MBR chains and GPT) over a small disk image the fuzzer builds:
// the input is a list of sectors, each a 32-bit sector number and 512 bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "discovery.h"
#include "tessel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = memfd_create("fuzz-disk", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 1 << 24) != 0) std::abort();  // a 16 MiB disk, holes read as zeros
    for (std::size_t at = 0; at + 4 + 512 <= size; at += 4 + 512) {
        std::uint32_t sector = (data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24) % 32768;
        pwrite(fd, data + at + 4, 512, static_cast<off_t>(sector) * 512);
    }
    PartitionEntry entries[JFSSCAN_MAX_ENTRIES];
    std::uint32_t count = 0;
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    tessel::ScanDisk(static_cast<std::uint32_t>(fd), entries, count, JFSSCAN_MAX_ENTRIES, 1);
    close(fd);
    if (count > JFSSCAN_MAX_ENTRIES) std::abort();
    return 0;
}
