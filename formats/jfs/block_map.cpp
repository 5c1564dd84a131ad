/*
 * Answers whether blocks are free from the volume's on-disk block map, for a given range or as a
 * walk over the free runs. Both paths go through load, which keeps one dmap page in page_, and
 * then test the words of that page. The bit helpers read whatever page is held, so a successful
 * load of the block's own dmap must come first.
 */
#include "block_map.h"

#include "inode.h"

namespace jfs {

BlockMap::BlockMap(const std::uint8_t* mapInode, int l2BlockSize, std::uint64_t blocks, PageReader read)
    : mapInode_(mapInode, mapInode + kInodeSize), l2BlockSize_(l2BlockSize), blocks_(blocks), read_(std::move(read)),
      page_(kPageSize) {}

// A failed load is remembered like a good one, so asking again for the same dmap repeats the
// answer without another read, and beyondMap_ still tells why.
bool BlockMap::load(std::uint64_t dmap) {
    if (loaded_ == dmap) return loadedOk_;
    loaded_ = dmap;
    loadedOk_ = false;
    beyondMap_ = false;
    if (l2BlockSize_ < 9 || l2BlockSize_ > 12) return false;
    // A page of the map spans 4096 bytes: several blocks when blocks are smaller.
    const std::uint64_t key = DmapPage(dmap) << (12 - l2BlockSize_);
    XtreeSearch found = SearchXtree(TreeRootOf(platform::ByteView(mapInode_.data(), kInodeSize)), key, read_);
    beyondMap_ = found.end == XtreeSearch::End::NotMapped;
    if (found.end != XtreeSearch::End::Found) return false;
    if (read_(found.hit.address + (key - found.hit.offset), page_.data()) != 0) return false;
    platform::ByteView view(page_.data(), page_.size());
    // A dmap names the blocks it describes; one that names others is not this dmap.
    loadedOk_ = view.u64(Dmap::kStartAt) == dmap * Dmap::kBlocks && *view.u32(Dmap::kBlockCountAt) <= Dmap::kBlocks;
    return loadedOk_;
}

bool BlockMap::freeBit(std::uint64_t block) const { return (usedWord(block) & (0x80000000u >> (block % 32))) == 0; }

// Unreadable map pages count as not free. Comparing count with blocks_ - first avoids overflow in
// first + count. For first 30 and count 40, blocks 30 and 31 are tested singly, 32 to 63 as one
// word, 64 to 69 singly.
bool BlockMap::free(std::uint64_t first, std::uint64_t count) {
    if (first >= blocks_ || count > blocks_ - first) return false;
    for (std::uint64_t block = first; block < first + count;) {
        if (!load(block / Dmap::kBlocks)) return false;
        if (block % 32 == 0 && first + count - block >= 32) {
            if (usedWord(block) != 0) return false;
            block += 32;
            continue;
        }
        if (!freeBit(block)) return false;
        ++block;
    }
    return true;
}

// The OR makes a block free only when both maps have it clear. The highest bit is the lowest
// block: block 100 is in word 3, under mask 0x08000000.
std::uint32_t BlockMap::usedWord(std::uint64_t block) const {
    const std::size_t word = static_cast<std::size_t>(block % Dmap::kBlocks / 32) * 4;
    platform::ByteView view(page_.data(), page_.size());
    return *view.u32(Dmap::kWorkingMapAt + word) | *view.u32(Dmap::kPersistentMapAt + word);
}

// Runs join across words and dmaps, and a visitor returning true ends the walk. An unreadable dmap
// inside the map counts as all used, so it breaks a run.
void BlockMap::forEachFreeRun(const RunVisitor& visit) {
    std::uint64_t runStart = 0;
    std::uint64_t runLength = 0;
    auto extend = [&](std::uint64_t block, std::uint64_t count) {
        if (runLength == 0) runStart = block;
        runLength += count;
    };
    auto close = [&] {
        const bool stop = runLength != 0 && visit(runStart, runLength);
        runLength = 0;
        return stop;
    };
    for (std::uint64_t dmap = 0; dmap * Dmap::kBlocks < blocks_; ++dmap) {
        const bool readable = load(dmap);
        // A size that runs past the map (a damaged superblock) ends the walk where the map ends.
        if (!readable && beyondMap_) break;
        const std::uint64_t end = std::min(blocks_, (dmap + 1) * Dmap::kBlocks);
        for (std::uint64_t block = dmap * Dmap::kBlocks; block < end;) {
            // A word at a time where all its 32 blocks agree, else block by block.
            const std::uint32_t used = readable ? usedWord(block) : 0xFFFFFFFFu;
            const bool whole = block % 32 == 0 && end - block >= 32;
            if (whole && used == 0) {
                extend(block, 32);
            } else if (whole && used == 0xFFFFFFFFu) {
                if (close()) return;
            } else {
                const std::uint64_t stop = std::min(end, (block / 32 + 1) * 32);
                for (; block < stop; ++block)
                    if ((used & (0x80000000u >> (block % 32))) == 0) extend(block, 1);
                    else if (close()) return;
                continue;
            }
            block += 32;
        }
    }
    // Reports a run that reaches the end of the walk, which no used block has closed.
    close();
}

}  // namespace jfs
