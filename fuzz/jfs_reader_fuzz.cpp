// The JFS reader on a real volume whose metadata (superblocks, aggregate inode table,
// inode map, inode extents, dtree and xtree pages) the fuzzer patches.
#include <cstdint>
#include <vector>

#include "diagnostics.h"
#include "extended_attributes.h"
#include "jfs/directory.h"
#include "jfs/file_data.h"
#include "jfs_windows.h"
#include "jfs_reader.h"

namespace {

fuzzing::PatchedVolume* volume = nullptr;
int output = -1;

// The budget is shared by reference over the whole recursion, so damaged directories that lead
// back to themselves still come to an end. An entry costs one, a directory's own being taken after
// its subtree. From 48, a directory of 20 files leaves 28. A directory met at depth 6 is not
// entered but read and copied like a file.
void WalkTree(VolumeContext* context, std::uint32_t directory, int depth, int& budget) {
    std::vector<FileEntry> entries(16);
    for (std::uint32_t skip = 0; budget > 0 && skip < 256; skip += 16) {
        std::uint32_t count = 16;
        // A failed call that still gave entries is used; failure with none ends the directory.
        if (jfs::ReadDir(context, entries.data(), directory, &count, skip, 1) != 0 && count == 0) return;
        for (std::uint32_t i = 0; i < count && budget > 0; ++i, --budget) {
            const FileEntry& e = entries[i];
            if ((e.attributes & FILE_ATTR_DIRECTORY) && depth < 6) {
                WalkTree(context, e.inode, depth + 1, budget);
                continue;
            }
            std::uint8_t buffer[8192];
            std::uint32_t length = sizeof buffer;
            // Bytes 100 to 8291 start inside a 4 KiB block and cross the boundaries at 4096 and
            // 8192.
            jfs::Read(context, e.inode, 100, buffer, &length);
            static std::vector<std::uint8_t> ea(16 * 4096);
            jfs::ReadEA(context, e.inode, ea.data());
            std::uint64_t blocks = 0;
            fuzzing::Rewind(output);
            jfs::ReadAll(context, 0, static_cast<std::uint32_t>(output), e.inode, &blocks);
        }
        if (count < 16) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
    volume = new fuzzing::PatchedVolume(fuzzing::LoadImage(NALO_FUZZ_JFS_IMAGE));
    fuzzing::FindJfsWindows(*volume);
    output = fuzzing::BoundedOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    volume->apply(data, size);
    VolumeContext* context = volume->fresh();
    if (jfs::Open(context, {true, false}) != 0) return 0;
    int budget = 48;
    WalkTree(context, 2, 0, budget);
    std::vector<FileEntry> found(16);
    std::uint32_t start = 2;
    // Odd batches pass 1 as the last argument, even ones 0. The next batch starts after the last
    // inode reported, and a short one stops the loop before count - 1 is used as an index.
    for (int batch = 0; batch < 8; ++batch) {
        std::uint32_t count = 16;
        if (jfs::Find(context, found.data(), start, &count, batch & 1) != 0 || count < 16) break;
        start = found[count - 1].inode + 1;
    }
    return 0;
}
