// The share of a file's data blocks that is still its own, as both readers answer it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "volume_records.h"

namespace readers {

// Blocks [first, first + count) of a file, in its own (logical) numbering.
struct BlockRange {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

// Zeros the blocks of `taken` (in order, apart) that fall in the `count` blocks from
// logical block `first` held in `buffer`: what a partial copy writes for them.
inline void ZeroTakenBlocks(const std::vector<BlockRange>& taken, std::uint64_t first, std::uint64_t count,
                            std::uint8_t* buffer, std::uint64_t blockSize) {
    for (const BlockRange& range : taken) {
        const std::uint64_t from = std::max(range.first, first);
        const std::uint64_t to = std::min(range.first + range.count, first + count);
        if (from < to) std::memset(buffer + (from - first) * blockSize, 0, (to - from) * blockSize);
    }
}

// Rounded down, but 100 only when every block is intact and 0 only when none is: a file
// with one block of a thousand left is not shown as gone, nor one with one taken as whole.
inline RecoverableShare MakeShare(std::uint64_t blocks, std::uint64_t intact) {
    RecoverableShare share{};
    share.blocks = blocks;
    share.intactBlocks = intact < blocks ? intact : blocks;
    if (share.intactBlocks == blocks) {
        share.percent = 100;
    } else if (share.intactBlocks == 0) {
        share.percent = 0;
    } else {
        // Both below 2^64 / 100 on any real volume; the division keeps the bound otherwise.
        const std::uint64_t scaled = share.intactBlocks <= UINT64_MAX / 100 ? share.intactBlocks * 100 / blocks
                                                                              : share.intactBlocks / (blocks / 100);
        share.percent = static_cast<std::uint32_t>(scaled < 1 ? 1 : scaled > 99 ? 99 : scaled);
    }
    return share;
}

}  // namespace readers
