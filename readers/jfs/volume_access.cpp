#include "volume_access.h"

#include <cstring>
#include <set>

#include "inode.h"
#include "memory.h"
#include "result_codes.h"
#include "xtree.h"

namespace jfs {
namespace {

std::uint32_t ReadPage(VolumeContext* volume, std::uint64_t block, std::uint8_t* page) {
    auto address = BlockAddress(volume, block);
    if (!address) return JTE_JFS_ERROR;
    return ReadAligned(volume, *address, kPageSize, page);
}

// The binary search of one xtree node for a logical block: the entry holding it, or
// the position after the last entry below it.
struct SearchResult {
    std::optional<Xad> hit;
    int base = XtreeNode::kFirstEntry;
};

SearchResult SearchNode(const XtreeNode& node, std::uint64_t key) {
    SearchResult result;
    if (node.nextIndex() < 3) return result;
    int base = XtreeNode::kFirstEntry;
    int span = node.end() - XtreeNode::kFirstEntry;
    while (span != 0) {
        int index = base + span / 2;
        auto entry = node.entry(index);
        if (!entry) break;
        if (key >= entry->offset + entry->length) {
            base = index + 1;
            --span;
        } else if (key >= entry->offset) {
            result.hit = entry;
            break;
        }
        span /= 2;
    }
    result.base = base;
    return result;
}

}  // namespace

void StoreReaderState(VolumeContext* volume, const ReaderState& state) {
    static_assert(sizeof(ReaderState) <= sizeof(ReaderBinding::readerState));
    std::memcpy(volume->binding->readerState, &state, sizeof state);
}

ReaderState LoadReaderState(const VolumeContext* volume) {
    ReaderState state;
    if (volume != nullptr && volume->binding != nullptr)
        std::memcpy(&state, volume->binding->readerState, sizeof state);
    return state;
}

std::optional<std::uint64_t> BlockAddress(const VolumeContext* volume, std::uint64_t block) {
    int shift = volume->l2BlockSize;
    if (shift < 0 || shift > 16 || block > (UINT64_MAX >> shift)) return std::nullopt;
    return block << shift;
}

std::uint32_t ReadSuperblock(VolumeContext* volume, SuperblockCopy copy, Superblock& superblock) {
    platform::Block page(kPageSize);
    if (!page.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    std::uint64_t at = copy == SuperblockCopy::Primary ? kPrimarySuperblockAt : kSecondarySuperblockAt;
    if (std::uint32_t code = volume->readSectors(volume, at, kPageSize, page.data(), 0)) return code;
    auto decoded = DecodeSuperblock(platform::ByteView(page.data(), kPageSize));
    if (!decoded) return kWrongMagic;
    superblock = *decoded;
    return NO_ERROR;
}

std::uint32_t ReadAligned(VolumeContext* volume, std::uint64_t offset, std::uint32_t length, void* buffer) {
    const std::uint64_t blockSize = volume->blockSize;
    if (blockSize == 0) return ERROR_INVALID_PARAMETER;
    const std::uint64_t head = offset % blockSize;
    const std::uint64_t span = (length + head + blockSize - 1) / blockSize * blockSize;
    if (span > UINT32_MAX) return ERROR_INVALID_PARAMETER;
    if (head == 0 && span == length) return volume->readSectors(volume, offset, length, buffer, 0);
    platform::Block bounce(span);
    if (!bounce.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    std::uint32_t code = volume->readSectors(volume, offset - head, static_cast<std::uint32_t>(span), bounce.data(), 0);
    if (code == NO_ERROR) std::memcpy(buffer, bounce.data() + head, length);
    return code;
}

std::uint32_t LocateIag(VolumeContext* volume, std::uint32_t iag, std::uint64_t& address) {
    if (volume->l2BlockSize < 0 || volume->l2BlockSize > 12) return JTE_JFS_ERROR;
    const std::uint64_t key = (std::uint64_t{iag} + 1) << (12 - volume->l2BlockSize);
    platform::Block inode(kInodeSize);
    platform::Block page(kPageSize);
    if (!inode.ok() || !page.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    if (ReadAligned(volume, kAggregateInodeTableAt + kFilesetInode * kInodeSize, kInodeSize, inode.data()))
        return JTE_JFS_ERROR;

    platform::ByteView node = TreeRootOf(platform::ByteView(inode.data(), kInodeSize));
    std::set<std::uint64_t> visited;  // a page met twice means the tree loops
    for (int searches = 0; searches < kMaxPageSearches; ++searches) {
        auto xtree = XtreeNode::Open(node);
        if (!xtree) return JTE_JFS_ERROR;
        SearchResult found = SearchNode(*xtree, key);
        std::uint64_t child;
        std::uint32_t failure;
        if (found.hit && xtree->leaf()) {
            auto at = BlockAddress(volume, found.hit->address + (key - found.hit->offset));
            if (!at) return JTE_JFS_ERROR;
            address = *at;
            return NO_ERROR;
        } else if (found.hit) {
            child = found.hit->address;
            failure = JTE_JFS_ERROR;
        } else if (xtree->internal() && found.base - 1 >= XtreeNode::kFirstEntry) {
            auto previous = xtree->entry(found.base - 1);
            if (!previous) return kNotMapped;
            child = previous->address;
            failure = kWrongMagic;  // a child read after a miss reports 1
        } else {
            return kNotMapped;
        }
        if (!visited.insert(child).second) return JTE_JFS_ERROR;
        if (ReadPage(volume, child, page.data())) return failure;
        node = platform::ByteView(page.data(), kPageSize);
    }
    return kNotMapped;
}

std::uint32_t LocateInode(VolumeContext* volume, std::uint32_t inode, std::uint64_t& address) {
    std::uint64_t iagAddress = 0;
    if (std::uint32_t code = LocateIag(volume, inode / kInodesPerIag, iagAddress)) return code;
    platform::Block iag(kPageSize);
    if (!iag.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    if (std::uint32_t code = volume->readSectors(volume, iagAddress, kPageSize, iag.data(), 0)) return code;
    auto extent = DecodeExtent(platform::ByteView(iag.data(), kPageSize),
                               3072 + 8 * ((inode % kInodesPerIag) / kInodesPerExtent));
    if (!extent || !extent->present()) return JTE_JFS_ERROR;
    auto base = BlockAddress(volume, extent->address);
    if (!base || *base > UINT64_MAX - kPageSize) return JTE_JFS_ERROR;
    address = *base + std::uint64_t{kInodeSize} * (inode % kInodesPerExtent);
    return NO_ERROR;
}

std::uint32_t ReadInode(VolumeContext* volume, std::uint32_t inode, std::uint8_t* buffer) {
    std::uint64_t address = 0;
    if (LocateInode(volume, inode, address) != NO_ERROR) return JTE_INODE_NOT_FOUND;
    if (ReadAligned(volume, address, kInodeSize, buffer) != NO_ERROR) return JTE_INODE_NOT_FOUND;
    return NO_ERROR;
}

}  // namespace jfs
