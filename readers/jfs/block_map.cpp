/*
 * Tells how much of a deleted file can still be read, by looking up each of its blocks in the
 * volume's allocation map: a block the map marks in use is taken to belong to something else now.
 * QueryRecoverable reads and checks the inode, FindTakenBlocks walks its extent tree and gathers
 * the taken blocks into ranges, and BlockMap answers for one block at a time. BlockMap loads the
 * map file's extents on the first question and keeps the last map page read, so questions in
 * rising block order cost few reads. A failed lookup ends the whole query with its code rather
 * than guessing.
 */
#include "block_map.h"

#include <algorithm>

#include "arithmetic.h"
#include "extent_walk.h"
#include "inode.h"
#include "layout.h"
#include "little_endian.h"
#include "memory.h"
#include "recoverable_share.h"
#include "result_codes.h"
#include "volume_access.h"

namespace jfs {
namespace {

constexpr std::uint32_t kBlockMapInode = 2;     // in the aggregate inode table
// One bit for each block, so this must equal the 256 words of 32 bits at kPersistentMapAt.
constexpr std::uint64_t kBlocksPerDmap = 8192;
constexpr std::size_t kDmapStartAt = 8;         // first block the page describes
constexpr std::size_t kPersistentMapAt = 3072;  // 256 words, the highest bit first
constexpr std::size_t kMaxMapExtents = 4096;    // far above a real map file

// The same code in every place: a caller cannot tell from it in which way a walk failed.
constexpr WalkCodes kMapCodes{JTE_JFS_ERROR, JTE_JFS_ERROR, JTE_JFS_ERROR, JTE_JFS_ERROR, JTE_JFS_ERROR};

// The map file's block that holds the dmap page of `block`: a control page, then per
// 2^33, 2^23 and 2^13 blocks one page of the level above before the dmaps it sums up.
std::uint64_t DmapLogicalBlock(std::uint64_t block, int blocksPerPageShift) {
    // Block 0 is on page 4, after the control page and one page of each of the three levels. Block
    // 2^23 is on page 1024 + 1 + 0 + 4 = 1029, because a second page of the lowest level sits at
    // 1028. The shift turns pages into file system blocks: with 512-byte blocks page 4 starts at
    // block 32.
    return ((block >> 13) + (block >> 23) + (block >> 33) + 3 + 1) << blocksPerPageShift;
}

// Pages are 4096 bytes: 512-byte blocks give 12 - 9 = 3, so 8 blocks to a page, and 4096-byte
// blocks give 0.
int BlocksPerPageShift(const VolumeContext* volume) {
    return volume->l2BlockSize >= 12 ? 0 : 12 - volume->l2BlockSize;
}

}  // namespace

// Runs once per BlockMap. The outcome is kept, failure included, so a damaged map file is not
// walked again for every block asked about.
std::uint32_t BlockMap::loadExtents() {
    if (extentsRead_) return extentsCode_;
    extentsRead_ = true;
    platform::Block image(kInodeSize);
    if (!image.ok()) return extentsCode_ = ERROR_NOT_ENOUGH_MEMORY;
    if (ReadAligned(volume_, kAggregateInodeTableAt + kBlockMapInode * kInodeSize, kInodeSize, image.data()))
        return extentsCode_ = JTE_JFS_ERROR;
    auto root = XtreeNode::Open(TreeRootOf(platform::ByteView(image.data(), kInodeSize)));
    if (!root) return extentsCode_ = JTE_JFS_ERROR;
    extentsCode_ = WalkLeaves(volume_, *root, kMapCodes, [this](const Xad& xad) -> std::uint32_t {
        // pageAddress searches by halves, so the offsets must not go down; the limit keeps a
        // damaged tree from filling memory.
        if (extents_.size() >= kMaxMapExtents || (!extents_.empty() && xad.offset < extents_.back().offset))
            return JTE_JFS_ERROR;
        extents_.push_back(xad);
        return NO_ERROR;
    });
    return extentsCode_;
}

// The block on the volume that holds a block of the map file, or nothing when no extent covers it.
// With one extent of offset 0, length 4 and address 100, block 2 is at 102 and block 5 has no
// address.
std::optional<std::uint64_t> BlockMap::pageAddress(std::uint64_t logicalBlock) const {
    // Finds the first extent that starts beyond the block; the one before it is the only one that
    // can hold it, and its offset is never above the block, so the subtraction below cannot wrap.
    auto after = std::upper_bound(extents_.begin(), extents_.end(), logicalBlock,
                                  [](std::uint64_t at, const Xad& xad) { return at < xad.offset; });
    if (after == extents_.begin()) return std::nullopt;
    const Xad& xad = *(after - 1);
    if (logicalBlock - xad.offset >= xad.length) return std::nullopt;
    return xad.address + (logicalBlock - xad.offset);
}

// `inUse` means something only with NO_ERROR; on failure it is false, which must not be read as a
// free block.
std::uint32_t BlockMap::allocated(std::uint64_t block, bool& inUse) {
    inUse = false;
    if (std::uint32_t code = loadExtents()) return code;
    const std::uint64_t start = block / kBlocksPerDmap * kBlocksPerDmap;
    if (!pageStart_ || *pageStart_ != start) {
        // Forgotten before the page buffer is overwritten and set again only after the checks, so
        // a failed read never leaves a bad page that a later call would trust.
        pageStart_.reset();
        auto address = pageAddress(DmapLogicalBlock(block, BlocksPerPageShift(volume_)));
        auto at = address ? BlockAddress(volume_, *address) : std::nullopt;
        page_.assign(kPageSize, 0);
        if (!at || ReadAligned(volume_, *at, kPageSize, page_.data()) != NO_ERROR) return JTE_JFS_ERROR;
        // A page that says it describes other blocks is not this block's.
        if (platform::ByteView(page_.data(), kPageSize).u64(kDmapStartAt) != start) return JTE_JFS_ERROR;
        pageStart_ = start;
    }
    // Block 10000 has start 8192 and bit 1808: word 56, at byte 3072 + 224 = 3296, shifted right
    // by 31 - 16 = 15 because the highest bit stands for the lowest block.
    const std::uint64_t bit = block - start;
    auto word = platform::ByteView(page_.data(), kPageSize).u32(kPersistentMapAt + bit / 32 * 4);
    inUse = word && ((*word >> (31 - bit % 32)) & 1) != 0;
    return NO_ERROR;
}

// `taken` comes out in the file's own block numbers, which is what ZeroTakenBlocks and the count
// of lost blocks work with. Blocks that no extent covers are never added, so holes count as
// intact. On failure it may hold the ranges found so far.
std::uint32_t FindTakenBlocks(VolumeContext* volume, const std::uint8_t* inodeImage, std::vector<readers::BlockRange>& taken) {
    taken.clear();
    const Dinode dinode = *DecodeDinode(platform::ByteView(inodeImage, kInodeSize));
    const std::uint64_t blocks = platform::CeilDiv(dinode.size, std::uint64_t{volume->blockSize});
    auto root = XtreeNode::Open(TreeRootOf(platform::ByteView(inodeImage, kInodeSize)));
    if (!root) return JTE_UNABLE;
    BlockMap map(volume);
    auto check = [&](std::uint64_t logical, std::uint64_t block) -> std::uint32_t {
        bool inUse = false;
        if (std::uint32_t code = map.allocated(block, inUse)) return code;
        if (!inUse) return NO_ERROR;
        // Joins neighbours by logical number, wherever they lie on the volume: taken blocks 4, 5,
        // 6 and 9 become {4, 3} and {9, 1}.
        if (!taken.empty() && taken.back().first + taken.back().count == logical) {
            ++taken.back().count;
        } else {
            taken.push_back({logical, 1});
        }
        return NO_ERROR;
    };
    if (root->nextIndex() <= XtreeNode::kFirstEntry) {
        // A root whose entries were released still names the one block left.
        auto first = root->entry(XtreeNode::kFirstEntry);
        if (!first || first->address == 0) return JTE_UNABLE;
        return blocks == 0 ? NO_ERROR : check(0, first->address);
    }
    return WalkLeaves(volume, *root, kMapCodes, [&](const Xad& xad) -> std::uint32_t {
        // Extents past the file's size hold none of its data, so their state does not matter.
        if (xad.offset >= blocks) return kStopWalk;
        // An extent may reach beyond the file's end: with 5 blocks, one at offset 3 of length 4 is
        // checked for blocks 3 and 4 only.
        const std::uint64_t end = std::min<std::uint64_t>(xad.offset + xad.length, blocks);
        for (std::uint64_t logical = xad.offset; logical < end; ++logical) {
            // Tested before the map is asked: an address that cannot be file data means the tree
            // is no longer this file's, and no share can be given.
            if (!PlausibleDataBlock(volume, xad.address + (logical - xad.offset))) return JTE_UNABLE;
            if (std::uint32_t code = check(logical, xad.address + (logical - xad.offset))) return code;
        }
        return NO_ERROR;
    });
}

// After the null test `share` is cleared first, so each later failure leaves it all zeros.
std::uint32_t QueryRecoverable(VolumeContext* volume, std::uint32_t inode, RecoverableShare* share) {
    if (share == nullptr) return ERROR_INVALID_PARAMETER;
    *share = RecoverableShare{};
    platform::Block image(kInodeSize);
    if (!image.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    if (ReadInode(volume, inode, image.data()) != NO_ERROR) return JTE_INODE_NOT_FOUND;
    const Dinode dinode = *DecodeDinode(platform::ByteView(image.data(), kInodeSize));
    // The inode's own number has to match the one asked for before its size and tree are believed.
    if (dinode.number != inode) return JTE_FILE_OVERWRITTEN;
    if (dinode.isDirectory()) return JTE_INTERNAL_ERROR;
    const std::uint64_t blocks = platform::CeilDiv(dinode.size, std::uint64_t{volume->blockSize});
    // A file that still has links owns its blocks, and the map would show them all as taken; it is
    // answered as whole without asking the map.
    if (dinode.linkCount != 0) {
        *share = readers::MakeShare(blocks, blocks);
        return NO_ERROR;
    }
    std::vector<readers::BlockRange> taken;
    if (std::uint32_t code = FindTakenBlocks(volume, image.data(), taken)) return code;
    std::uint64_t lost = 0;
    for (const readers::BlockRange& range : taken) lost += range.count;
    *share = readers::MakeShare(blocks, blocks - std::min(lost, blocks));
    return NO_ERROR;
}

}  // namespace jfs
