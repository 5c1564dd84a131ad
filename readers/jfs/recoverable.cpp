/*
 * Works out how much of a deleted file can still be read back by asking the block allocation map
 * about each block its extents name. QueryRecoverable reads and vets the inode, FindTakenBlocks
 * walks the extent tree up to the file's size and gathers the blocks no longer free, and the sum
 * of those is taken off the file's total. The block map is shared through the volume's cache under
 * a lock, or built for a single call when there is no cache.
 */
#include "recoverable.h"

#include <algorithm>
#include <memory>

#include "arithmetic.h"
#include "block_map.h"
#include "extent_walk.h"
#include "inode.h"
#include "layout.h"
#include "memory.h"
#include "result_codes.h"
#include "volume_access.h"
#include "volume_cache.h"

namespace jfs {
namespace {

constexpr WalkCodes kShareCodes{JTE_JFS_ERROR, JTE_JFS_ERROR, JTE_JFS_ERROR, JTE_JFS_ERROR, JTE_JFS_ERROR};

// Joins a block only to the last range, so blocks must arrive in rising order: 3, 4, 7 give {3, 2}
// and {7, 1}.
void AddTaken(std::vector<readers::BlockRange>& taken, std::uint64_t logical) {
    if (!taken.empty() && taken.back().first + taken.back().count == logical) {
        ++taken.back().count;
    } else {
        taken.push_back({logical, 1});
    }
}

// The page reader holds the volume pointer, so the map must not outlive the context.
std::unique_ptr<BlockMap> MakeBlockMap(VolumeContext* volume) {
    std::uint8_t mapInode[kInodeSize];
    if (ReadAligned(volume, kBlockMapInodeAt, kInodeSize, mapInode) != NO_ERROR) return nullptr;
    return std::make_unique<BlockMap>(mapInode, volume->l2BlockSize, AggregateBlocks(volume),
                                      [volume](std::uint64_t block, std::uint8_t* page) { return ReadPageAt(volume, block, page); });
}

// `use` of the volume's block map: the one its cache keeps, or, without a cache, one of
// this call alone.
template <typename Use>
std::uint32_t WithBlockMap(VolumeContext* volume, Use use) {
    std::shared_ptr<VolumeCache> cache = CacheOf(volume);
    if (!cache) {
        std::unique_ptr<BlockMap> map = MakeBlockMap(volume);
        return map ? use(*map) : JTE_JFS_ERROR;
    }
    // Held through `use` as well, so `use` must not come back here for the same volume: the mutex
    // is not recursive.
    std::lock_guard<std::mutex> hold(cache->mapLock);
    // A failed attempt leaves the pointer null, and the next call tries again.
    if (!cache->blockMap) cache->blockMap = MakeBlockMap(volume);
    if (!cache->blockMap) return JTE_JFS_ERROR;
    std::uint32_t code = use(*cache->blockMap);
    cache->blockMap->forgetFailure();
    return code;
}

}  // namespace

// `inodeImage` must hold kInodeSize bytes. When an error code is returned, `taken` may hold the
// ranges found up to then.
std::uint32_t FindTakenBlocks(VolumeContext* volume, const std::uint8_t* inodeImage,
                              std::vector<readers::BlockRange>& taken) {
    taken.clear();
    const Dinode dinode = *DecodeDinode(platform::ByteView(inodeImage, kInodeSize));
    // Rounded up: 4097 bytes in 4096-byte blocks make 2.
    const std::uint64_t blocks = platform::CeilDiv(dinode.size, std::uint64_t{volume->blockSize});
    auto root = XtreeNode::Open(TreeRootOf(platform::ByteView(inodeImage, kInodeSize)));
    if (!root) return JTE_UNABLE;
    return WithBlockMap(volume, [&](BlockMap& map) -> std::uint32_t {
        if (root->nextIndex() <= XtreeNode::kFirstEntry) {
            // A root whose entries were released still names the one block left.
            auto first = root->entry(XtreeNode::kFirstEntry);
            if (!first || first->address == 0) return JTE_UNABLE;
            if (blocks != 0 && !map.free(first->address, 1)) AddTaken(taken, 0);
            return NO_ERROR;
        }
        return WalkLeaves(volume, *root, kShareCodes, [&](const Xad& xad) -> std::uint32_t {
            if (xad.offset >= blocks) return kStopWalk;
            // Space past the file's size is left out: an extent at offset 8 of length 8 in a
            // 10-block file has only 8 and 9 checked.
            const std::uint64_t end = std::min<std::uint64_t>(xad.offset + xad.length, blocks);
            for (std::uint64_t logical = xad.offset; logical < end; ++logical) {
                const std::uint64_t block = xad.address + (logical - xad.offset);
                // One block off the volume discredits the tree, so the whole query ends instead of
                // counting it as lost.
                if (!PlausibleDataBlock(volume, block)) return JTE_UNABLE;
                // Only mapped blocks get here, so holes in a sparse file are not counted as taken.
                if (!map.free(block, 1)) AddTaken(taken, logical);
            }
            return NO_ERROR;
        });
    });
}

std::uint32_t QueryRecoverable(VolumeContext* volume, std::uint32_t inode, RecoverableShare* share) {
    if (share == nullptr) return ERROR_INVALID_PARAMETER;
    *share = RecoverableShare{};
    platform::Block image(kInodeSize);
    if (!image.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    if (std::uint32_t code = ReadInode(volume, inode, image.data())) return code;
    const Dinode dinode = *DecodeDinode(platform::ByteView(image.data(), kInodeSize));
    // The slot's own number must match, or its content is not this inode's.
    if (dinode.number != inode) return JTE_FILE_OVERWRITTEN;
    if (dinode.isDirectory()) return JTE_INTERNAL_ERROR;
    const std::uint64_t blocks = platform::CeilDiv(dinode.size, std::uint64_t{volume->blockSize});
    if (dinode.linkCount != 0) {
        *share = readers::MakeShare(blocks, blocks);
        return NO_ERROR;
    }
    std::vector<readers::BlockRange> taken;
    if (std::uint32_t code = FindTakenBlocks(volume, image.data(), taken)) return code;
    std::uint64_t lost = 0;
    // With 10 blocks and ranges {3, 2} and {7, 1}, lost is 3 and 7 remain. The min below keeps the
    // unsigned subtraction from wrapping.
    for (const readers::BlockRange& range : taken) lost += range.count;
    *share = readers::MakeShare(blocks, blocks - std::min(lost, blocks));
    return NO_ERROR;
}

}  // namespace jfs
