// What the reader keeps of an open volume from one call to the next: the inode scanner
// (the map inode, the upper pages of the map's tree, the IAG page and the inode extent
// in hand) that every lookup of an inode by number goes through, another that the
// deleted-inode scan's batches go on with, where the last listing call stopped, and the
// block allocation map with the dmap page last read (the share of a deleted file's
// blocks asks it, file after file, mostly of the same page), and the buffer a read of a
// part of a block goes through. A volume opened read-only does not change under the
// reader, so nothing of it goes stale while the volume stays open; the open and the
// close forget it, since a context is then opened again, maybe on another volume.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "block_map.h"
#include "jfs/inode_scanner.h"
#include "tree_walks.h"
#include "volume_records.h"

namespace jfs {

// Where a listing call of a directory whose tree has pages stopped: the next call that
// asks for exactly the entry after it goes on from there instead of walking the leaves
// from the leftmost one.
struct ListingPosition {
    std::uint32_t directory = 0;  // 0: nothing remembered
    std::uint32_t passed = 0;     // entries of the leaves before the stop, listed or not
    int slot = 0;                 // entries of the leaf in hand already gone over
    LeafChain chain;
};

// The inodes the last batches of the deleted-inode scan handed out, as the scan read
// them: the calls that follow for each file found (its data, attributes, folder) ask for
// them next, and each lies in a block of its own (the scan's inodes are far apart).
class FoundInodes {
public:
    static constexpr std::size_t kMostKept = 64;
    void keep(std::uint32_t inode, const std::uint8_t* image);
    // Inode n's image into `buffer`, when it is kept.
    bool find(std::uint32_t inode, std::uint8_t* buffer) const;

private:
    std::vector<std::uint32_t> numbers_;  // in the order kept, oldest first
    std::vector<std::uint8_t> images_;    // kInodeSize bytes each, as numbers_
    std::size_t next_ = 0;                // the place the next one takes once all are used
};

// A volume's cache. Each lock is held while what it guards is used (one context's calls
// on several threads at once go one after the other through it); a scan, which holds
// its own for a whole batch, reads single inodes through the other one meanwhile.
struct VolumeCache {
    explicit VolumeCache(VolumeContext* volume) : inodes(volume), scan(volume) {}
    bool ok() const { return inodes.ok() && scan.ok(); }
    std::mutex lock;  // inodes, the block of the last inode and listing
    InodeScanner inodes;
    // The block that held the last inode read by number: the queries of one file (its
    // data, attributes, share, times, folder) each read it again, one after the other.
    std::vector<std::uint8_t> inodeBlock;
    std::uint64_t inodeBlockAt = UINT64_MAX;
    FoundInodes found;  // kept by the scan's batches, taken with `lock` after `scanLock`
    ListingPosition listing;
    std::mutex scanLock;  // scan and fileset: the deleted-inode scan's batches
    InodeScanner scan;
    std::optional<std::uint32_t> fileset;  // the root directory's, once it was read
    std::mutex mapLock;  // blockMap
    std::unique_ptr<BlockMap> blockMap;  // made at its first use
    std::mutex partialBlockLock;  // partialBlock: a file block of which a read wants a part
    BounceBuffer partialBlock;
};

// The volume's cache, made at the first call that needs it; null when memory is short.
std::shared_ptr<VolumeCache> CacheOf(VolumeContext* volume);

// Inode n through the map pages, the IAG page and the inode's block the volume's cache
// keeps: Skip when the map does not place it, End when it is placed
// but cannot be read.
InodeScanner::Outcome ReadMappedInode(VolumeContext* volume, std::uint32_t inode, std::uint8_t* buffer);

// Forgets the volume's cache (at open and close).
void ReleaseVolumeCache(const VolumeContext* volume);

}  // namespace jfs
