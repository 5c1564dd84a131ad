// The block allocation map: the data of aggregate inode 2. Its first page is the map's
// control page; dmap pages of 8192 blocks each follow, with the summary pages of three
// levels between them (one level-2 page, then a level-1 page before every 1024 level-0
// pages, a level-0 page before every 1024 dmaps). A dmap keeps two bitmaps, one bit per
// block, the highest bit of each 32-bit word first: the working map and the persistent
// one. A block is free only when both say so.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "layout.h"
#include "tree_walks.h"

namespace jfs {

constexpr std::uint32_t kBlockMapInode = 2;  // in the aggregate inode table
constexpr std::uint64_t kBlockMapInodeAt = kAggregateInodeTableAt + kBlockMapInode * kInodeSize;

struct Dmap {
    static constexpr std::uint64_t kBlocks = 8192;
    static constexpr std::size_t kBlockCountAt = 0;
    static constexpr std::size_t kStartAt = 8;
    static constexpr std::size_t kWorkingMapAt = 2048;
    static constexpr std::size_t kPersistentMapAt = 3072;
};

// Logical page of the map holding the dmap of blocks 8192 i .. 8192 i + 8191.
inline std::uint64_t DmapPage(std::uint64_t i) { return 4 + i + (i >> 10) + (i >> 20); }

// The dmaps of one volume, read one at a time through the map inode's tree; the last one
// read is kept, so questions about nearby blocks cost no read.
class BlockMap {
public:
    // `mapInode`: the 512 bytes of aggregate inode 2; `blocks`: the aggregate's size.
    BlockMap(const std::uint8_t* mapInode, int l2BlockSize, std::uint64_t blocks, PageReader read);

    std::uint64_t blocks() const { return blocks_; }
    // Whether every block of [first, first + count) lies on the volume and is free;
    // false too when a dmap on the way cannot be read or is not the one it should be.
    bool free(std::uint64_t first, std::uint64_t count);
    // Calls `visit(first, count)` for each run of free blocks in address order, runs
    // joined across dmaps; stops when it answers true. The blocks of a dmap that cannot be
    // read count as in use: nothing is read that the map may not have released.
    using RunVisitor = std::function<bool(std::uint64_t first, std::uint64_t count)>;
    void forEachFreeRun(const RunVisitor& visit);
    // A map kept from one call to the next reads a dmap that failed again when asked.
    void forgetFailure() {
        if (!loadedOk_) loaded_.reset();
    }

private:
    bool load(std::uint64_t dmap);
    bool freeBit(std::uint64_t block) const;
    // The 32 blocks of the word that holds `block`, a bit set for each in use.
    std::uint32_t usedWord(std::uint64_t block) const;

    std::vector<std::uint8_t> mapInode_;
    int l2BlockSize_;
    std::uint64_t blocks_;
    PageReader read_;
    std::vector<std::uint8_t> page_;
    std::optional<std::uint64_t> loaded_;
    bool loadedOk_ = false;
    bool beyondMap_ = false;  // the last dmap asked for lies past the map's extents
};

}  // namespace jfs
