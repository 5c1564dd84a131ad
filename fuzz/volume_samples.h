// Real samples for the decoder targets: the extended-attribute lists a JFS volume holds
// (of live and deleted inodes alike), read once through the reader.
#pragma once

#include <cstdint>
#include <vector>

#include "diagnostics.h"
#include "extended_attributes.h"
#include "fuzz_support.h"
#include "jfs/directory.h"
#include "jfs_reader.h"

namespace fuzzing {

inline std::vector<std::vector<std::uint8_t>> EaListsOf(const char* image) {
    platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
    static PatchedVolume* volume = new PatchedVolume(LoadImage(image));
    std::vector<std::vector<std::uint8_t>> lists;
    VolumeContext* context = volume->fresh();
    if (jfs::Open(context, {false, false}) != 0) return lists;
    std::vector<FileEntry> found(16);
    std::vector<std::uint8_t> buffer((jfs::kMaxEaBlocks + 1) * 4096);
    for (std::uint32_t start = 2; start < 100000;) {
        std::uint32_t count = 16;
        jfs::Find(context, found.data(), start, &count, 1);
        for (std::uint32_t i = 0; i < count; ++i)
            if (found[i].eaSize > 4 && jfs::ReadEA(context, found[i].inode, buffer.data()) == 0)
                lists.emplace_back(buffer.begin(), buffer.begin() + std::min<std::size_t>(found[i].eaSize, buffer.size()));
        if (count < 16) break;
        start = found[count - 1].inode + 1;
    }
    jfs::Close(context);
    return lists;
}

}  // namespace fuzzing
