#include "volume_access.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "iag.h"
#include "jfs/deep_scan.h"
#include "inode.h"
#include "memory.h"
#include "result_codes.h"
#include "tree_walks.h"
#include "volume_cache.h"
#include "volume_extent.h"

namespace jfs {
namespace {

// No extent tree over the map's keys (at most 2^20 IAGs) is this deep, even with two
// entries a node: a longer way down is damage, and each lookup would walk all of it.
constexpr int kMostMapTreePages = 64;

// Byte address of the block at `key` of an extent the map's tree gave.
std::uint32_t AddressIn(VolumeContext* volume, const Xad& extent, std::uint64_t key, std::uint64_t& address) {
    // The caller has made sure that the extent holds `key`, or the subtraction would wrap. An
    // extent at offset 8 with address 1000 puts key 10 in block 1002.
    auto at = BlockAddress(volume, extent.address + (key - extent.offset));
    if (!at) return JTE_JFS_ERROR;
    address = *at;
    return NO_ERROR;
}

// The first test keeps the unsigned difference from wrapping, and comparing the difference avoids
// a sum that could overflow. Offset 8 with length 4 holds 8 to 11; length 0 holds nothing.
bool Holds(const Xad& extent, std::uint64_t key) { return key >= extent.offset && key - extent.offset < extent.length; }

// The lookup of map block `key` in the map inode's extent tree, pages read through
// `read`; the extent that holds it into `hit`.
std::uint32_t SearchIag(VolumeContext* volume, std::uint64_t key, const std::uint8_t* mapInode, const PageReader& read,
                        std::uint64_t& address, std::optional<Xad>& hit) {
    XtreeSearch found =
        SearchXtree(TreeRootOf(platform::ByteView(mapInode, kInodeSize)), key, read, kMostMapTreePages);
    switch (found.end) {
    case XtreeSearch::End::Found:
        // Set on success only, so after a failed search the caller still has the extent of the
        // last good one.
        hit = found.hit;
        return AddressIn(volume, found.hit, key, address);
    case XtreeSearch::End::ChildUnreadable: return found.afterMiss ? kChildAfterMissUnreadable : JTE_JFS_ERROR;
    case XtreeSearch::End::BadNode:
    case XtreeSearch::End::Loop: return JTE_JFS_ERROR;
    case XtreeSearch::End::NotMapped:
    case XtreeSearch::End::PageLimit: break;
    }
    // A tree that exceeds the page limit is reported like a key beyond the map. InodeScanner ends
    // its scan on this code, whereas other codes make it skip just the one IAG.
    return kNotMapped;
}

// Pages of the map's tree kept for a run of lookups: its upper levels, met by every one.
constexpr std::size_t kKeptMapPages = 64;

}  // namespace

void StoreReaderState(VolumeContext* volume, const ReaderState& state) {
    // The state is copied as raw bytes into a fixed area of the binding; a field that makes it too
    // large stops the build here.
    static_assert(sizeof(ReaderState) <= sizeof(ReaderBinding::readerState));
    std::memcpy(volume->binding->readerState, &state, sizeof state);
}

ReaderState LoadReaderState(const VolumeContext* volume) {
    ReaderState state;
    // Without a binding the caller gets the default state, with superblock flags 0.
    if (volume != nullptr && volume->binding != nullptr)
        std::memcpy(&state, volume->binding->readerState, sizeof state);
    return state;
}

std::optional<std::uint64_t> BlockAddress(const VolumeContext* volume, std::uint64_t block) {
    int shift = volume->l2BlockSize;
    // The shift is checked first, since shifting by a negative or too large count is undefined.
    // With shift 12 the last block accepted is 2^52 - 1; block 2^52 would land on 2^64 and wrap to
    // 0.
    if (shift < 0 || shift > 16 || block > (UINT64_MAX >> shift)) return std::nullopt;
    return block << shift;
}

std::uint32_t ReadSuperblock(VolumeContext* volume, SuperblockCopy copy, Superblock& superblock) {
    platform::Block page(kPageSize);
    if (!page.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    std::uint64_t at = copy == SuperblockCopy::Primary ? kPrimarySuperblockAt : kSecondarySuperblockAt;
    // Read directly, not through ReadAligned, which needs the block size that this very page is to
    // supply.
    if (std::uint32_t code = volume->readSectors(volume, at, kPageSize, page.data(), 0)) return code;
    auto decoded = DecodeSuperblock(platform::ByteView(page.data(), kPageSize));
    if (!decoded) return kWrongMagic;
    superblock = *decoded;
    return NO_ERROR;
}

std::uint32_t ReadAligned(VolumeContext* volume, std::uint64_t offset, std::uint32_t length, void* buffer,
                          BounceBuffer& bounce) {
    const std::uint64_t blockSize = volume->blockSize;
    if (blockSize == 0) return ERROR_INVALID_PARAMETER;
    const std::uint64_t head = offset % blockSize;
    const std::uint64_t span = (length + head + blockSize - 1) / blockSize * blockSize;
    if (span > UINT32_MAX) return ERROR_INVALID_PARAMETER;
    if (head == 0 && span == length) return volume->readSectors(volume, offset, length, buffer, 0);
    unsigned char* between = bounce.get(span);
    if (between == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    std::uint32_t code = volume->readSectors(volume, offset - head, static_cast<std::uint32_t>(span), between, 0);
    if (code == NO_ERROR) std::memcpy(buffer, between + head, length);
    return code;
}

std::uint32_t ReadAligned(VolumeContext* volume, std::uint64_t offset, std::uint32_t length, void* buffer) {
    BounceBuffer once;
    return ReadAligned(volume, offset, length, buffer, once);
}

// Reads the map inode anew at each call; a run of lookups should share one IagLocator.
std::uint32_t LocateIag(VolumeContext* volume, std::uint32_t iag, std::uint64_t& address) {
    return IagLocator(volume).locate(iag, address);
}

bool IagLocator::mapInodeRead() {
    if (!mapRead_) {
        // Set before the outcome is known, so a failed read is remembered too and later lookups
        // fail at once instead of reading again.
        mapRead_ = true;
        mapCode_ = ReadAligned(volume_, kFilesetInodeAt, kInodeSize, map_);
    }
    return mapCode_ == NO_ERROR;
}

std::uint32_t IagLocator::locate(std::uint32_t iag, std::uint64_t& address) {
    if (!mapInodeRead()) return JTE_JFS_ERROR;
    auto key = IagKey(iag, volume_->l2BlockSize);
    if (!key) return JTE_JFS_ERROR;
    if (lastHit_ && Holds(*lastHit_, *key)) return AddressIn(volume_, *lastHit_, *key, address);
    return SearchIag(volume_, *key, map_, [this](std::uint64_t block, std::uint8_t* page) {
        if (auto found = kept_.find(block); found != kept_.end()) {
            std::memcpy(page, found->second.data(), kPageSize);
            return std::uint32_t{NO_ERROR};
        }
        std::uint32_t code = ReadPageAt(volume_, block, page);
        if (code == NO_ERROR && kept_.size() < kKeptMapPages)
            kept_.emplace(block, std::vector<std::uint8_t>(page, page + kPageSize));
        return code;
    }, address, lastHit_);
}

std::optional<std::uint64_t> IagLocator::mapSizeInPages() {
    if (!mapInodeRead()) return std::nullopt;
    auto map = DecodeDinode(platform::ByteView(map_, kInodeSize));
    if (!map) return std::nullopt;
    // Rounds down, so a map smaller than one page gives 0, which CountIagLookups raises to 1.
    return map->size / kPageSize;
}

std::uint64_t CountIagLookups(VolumeContext* volume, std::uint64_t limit) {
    IagLocator locator(volume);
    // The map holds no IAG past its own size (its first page is the control page).
    if (auto pages = locator.mapSizeInPages()) limit = std::min(limit, std::max<std::uint64_t>(*pages, 1));
    std::uint64_t calls = 0;
    std::uint64_t address = 0;
    while (calls < limit) {
        // Counted before the lookup so that the failing one is included: with limit 10, IAGs 0 to
        // 3 found and 4 failing give 5, and ten found give 10.
        ++calls;
        if (locator.locate(static_cast<std::uint32_t>(calls - 1), address) != NO_ERROR) break;
    }
    return calls;
}

std::uint32_t LocateInode(VolumeContext* volume, std::uint32_t inode, std::uint64_t& address) {
    std::uint64_t iagAddress = 0;
    // Codes such as kNotMapped pass through unchanged; `address` is written only when every step
    // has succeeded.
    if (std::uint32_t code = LocateIag(volume, IagNumberOf(inode), iagAddress)) return code;
    platform::Block iag(kPageSize);
    if (!iag.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    if (std::uint32_t code = volume->readSectors(volume, iagAddress, kPageSize, iag.data(), 0)) return code;
    auto extent = InodeExtentOf(platform::ByteView(iag.data(), kPageSize), inode);
    // The IAG may be mapped and still describe no extent for this group of inodes.
    if (!extent || !extent->present()) return JTE_JFS_ERROR;
    auto at = InodeAddress(*extent, inode, volume->l2BlockSize);
    if (!at) return JTE_JFS_ERROR;
    address = *at;
    return NO_ERROR;
}

namespace {

// An inode that cannot be read because it (or the map page that places it) lies past the
// end of a copy cut short is missing from the copy, not from the volume.
std::uint32_t UnreadInodeCode(VolumeContext* volume, std::uint32_t inode) {
    const platform::VolumeExtent extent = platform::LoadVolumeExtent(*volume->binding);
    if (!extent.isShort()) return JTE_INODE_NOT_FOUND;
    std::uint64_t address = 0;
    std::uint32_t code = LocateInode(volume, inode, address);
    if (code == JTE_VOLUME_SHORT || (code == NO_ERROR && address + kInodeSize > extent.presentBytes))
        return JTE_VOLUME_SHORT;
    return JTE_INODE_NOT_FOUND;
}

}  // namespace

std::uint32_t ReadInode(VolumeContext* volume, std::uint32_t inode, std::uint8_t* buffer) {
    switch (ReadMappedInode(volume, inode, buffer)) {
    case InodeScanner::Outcome::Found: return NO_ERROR;
    case InodeScanner::Outcome::End: return UnreadInodeCode(volume, inode);
    case InodeScanner::Outcome::Skip: break;
    }
    // An inode the map no longer describes, found by the deep scan in free space.
    auto freed = FreedInodeAddress(volume, inode);
    if (!freed) return UnreadInodeCode(volume, inode);
    if (ReadAligned(volume, *freed, kInodeSize, buffer) != NO_ERROR) return JTE_INODE_NOT_FOUND;
    return NO_ERROR;
}

std::uint32_t ReadPageAt(VolumeContext* volume, std::uint64_t block, std::uint8_t* page) {
    auto at = BlockAddress(volume, block);
    if (!at) return JTE_JFS_ERROR;
    return ReadAligned(volume, *at, kPageSize, page);
}

std::uint64_t AggregateBlocks(const VolumeContext* volume) {
    const int shift = volume->l2BlockSize - 9;
    return shift > 0 ? volume->volumeSize >> shift : volume->volumeSize;
}

}  // namespace jfs
