// The NTFS metadata the targets patch: the boot sector, the first MFT records (attribute
// lists, run lists and removed files' records among them) and every INDX block.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"

namespace fuzzing {

constexpr std::uint64_t kMftRecordSize = 1024;
constexpr std::uint64_t kMftRecords = 1600;

inline void FindNtfsWindows(PatchedVolume& v) {
    const std::vector<std::uint8_t>& image = v.image();
    v.addWindow(0, 512);
    std::uint64_t cluster = (image[11] | image[12] << 8) * std::uint64_t{image[13]};
    std::uint64_t mft = 0;
    std::memcpy(&mft, &image[48], sizeof mft);
    v.addWindow(mft * cluster, kMftRecords * kMftRecordSize);
    for (std::size_t at = 0; at + 4096 <= image.size(); at += 512)
        if (std::memcmp(&image[at], "INDX", 4) == 0) v.addWindow(at, 4096);
}

}  // namespace fuzzing
