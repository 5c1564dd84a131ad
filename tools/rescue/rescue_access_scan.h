#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

#include "layout.h"
#include "little_endian.h"

namespace rescue {

constexpr std::size_t kDinodeFilesetAt = 4;  // the fileset word of an inode image

template <typename Visit>
std::uint64_t ScanVolume(Rescue& r, Visit visit, std::uint64_t from) {
    // Many steps per read; where a run cannot be read whole its steps are read one by one
    // again, so the step reported is the one that fails.
    constexpr std::uint64_t kStepsPerRead = 256;
    std::vector<std::uint8_t> run(kStepsPerRead * 512);  // a dinode is what each step looks at
    const std::uint64_t first = static_cast<std::uint64_t>(r.geometry.blockSize) + 512;
    const std::uint64_t end = r.geometry.totalBlocks;
    for (std::uint64_t step = std::max<std::uint64_t>(from, 1); step < end;) {
        const std::uint64_t steps = std::min(kStepsPerRead, end - step);
        const std::uint64_t at = first + (step - 1) * 512;
        const bool whole = ReadWholeRun(r, at, static_cast<std::uint32_t>(steps * 512), run.data());
        for (std::uint64_t i = 0; i < steps; ++i, ++step) {
            std::uint8_t* block = run.data() + i * 512;
            const std::uint64_t position = at + i * 512;
            if (!whole && ReadVolume(r, position, 512, block) != 0) {
                std::printf("file: error reading inode inum:%d %u\n", static_cast<int>(step), static_cast<unsigned>(position));
                // Inside the aggregate the scan lost what it could not read; its last
                // steps may lie past it, where the device may well end.
                if (position + 512 <= r.geometry.totalBlocks * 512)
                    CountFailure(r, "the volume could not be read at byte " + std::to_string(position));
                return end;
            }
            if (platform::LoadLe<std::uint32_t>(block + kDinodeFilesetAt) != jfs::kFilesetInode) continue;  // no inode of ours
            if (!visit(block, position)) return step + 1;
        }
    }
    return end;
}

}  // namespace rescue
