#include "block_map.h"

#include "inode.h"

namespace jfs {

BlockMap::BlockMap(const std::uint8_t* mapInode, int l2BlockSize, std::uint64_t blocks, PageReader read)
    : mapInode_(mapInode, mapInode + kInodeSize), l2BlockSize_(l2BlockSize), blocks_(blocks), read_(std::move(read)),
      page_(kPageSize) {}

bool BlockMap::load(std::uint64_t dmap) {
    if (loaded_ == dmap) return loadedOk_;
    loaded_ = dmap;
    loadedOk_ = false;
    if (l2BlockSize_ < 9 || l2BlockSize_ > 12) return false;
    // A page of the map spans 4096 bytes: several blocks when blocks are smaller.
    const std::uint64_t key = DmapPage(dmap) << (12 - l2BlockSize_);
    XtreeSearch found = SearchXtree(TreeRootOf(platform::ByteView(mapInode_.data(), kInodeSize)), key, read_);
    if (found.end != XtreeSearch::End::Found) return false;
    if (read_(found.hit.address + (key - found.hit.offset), page_.data()) != 0) return false;
    platform::ByteView view(page_.data(), page_.size());
    // A dmap names the blocks it describes; one that names others is not this dmap.
    loadedOk_ = view.u64(Dmap::kStartAt) == dmap * Dmap::kBlocks && *view.u32(Dmap::kBlockCountAt) <= Dmap::kBlocks;
    return loadedOk_;
}

bool BlockMap::freeBit(std::uint64_t block) const {
    const std::uint64_t bit = block % Dmap::kBlocks;
    const std::size_t word = static_cast<std::size_t>(bit / 32) * 4;
    const std::uint32_t mask = 0x80000000u >> (bit % 32);
    platform::ByteView view(page_.data(), page_.size());
    return ((*view.u32(Dmap::kWorkingMapAt + word) | *view.u32(Dmap::kPersistentMapAt + word)) & mask) == 0;
}

bool BlockMap::free(std::uint64_t first, std::uint64_t count) {
    if (first >= blocks_ || count > blocks_ - first) return false;
    for (std::uint64_t block = first; block < first + count; ++block)
        if (!load(block / Dmap::kBlocks) || !freeBit(block)) return false;
    return true;
}

void BlockMap::forEachFreeRun(const RunVisitor& visit) {
    std::uint64_t runStart = 0;
    std::uint64_t runLength = 0;
    for (std::uint64_t dmap = 0; dmap * Dmap::kBlocks < blocks_; ++dmap) {
        const bool readable = load(dmap);
        const std::uint64_t end = std::min(blocks_, (dmap + 1) * Dmap::kBlocks);
        for (std::uint64_t block = dmap * Dmap::kBlocks; block < end; ++block) {
            if (readable && freeBit(block)) {
                if (runLength == 0) runStart = block;
                ++runLength;
                continue;
            }
            if (runLength != 0 && visit(runStart, runLength)) return;
            runLength = 0;
        }
    }
    if (runLength != 0) visit(runStart, runLength);
}

}  // namespace jfs
