#pragma once

#include <cstdio>
#include <vector>

namespace rescue {

template <typename Visit>
void ScanVolume(Rescue& r, Visit visit) {
    std::vector<std::uint8_t> block(512);  // a dinode is what each step looks at
    std::uint64_t position = static_cast<std::uint64_t>(r.geometry.blockSize);
    for (std::uint64_t step = 1; step < r.geometry.totalBlocks; ++step) {
        position += 512;
        if (ReadVolume(r, position, static_cast<std::uint32_t>(block.size()), block.data()) != 0) {
            std::printf("file: error reading inode inum:%d %u\n", static_cast<int>(step), static_cast<unsigned>(position));
            return;
        }
        if (!visit(block.data(), position)) return;
    }
}

}  // namespace rescue
