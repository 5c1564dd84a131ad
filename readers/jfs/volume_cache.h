// What the reader keeps of an open volume from one call to the next: the inode scanner
// (the map inode, the upper pages of the map's tree, the IAG page and the inode extent
// in hand) that every lookup of an inode by number goes through, and where the last
// listing call stopped. A volume opened read-only does not change under the reader, so
// nothing of it goes stale while the volume stays open; the open and the close forget
// it, since a context is then opened again, maybe on another volume.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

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

// A volume's cache; the lock is held while it is used (one context's calls on several
// threads at once go one after the other through it).
struct VolumeCache {
    explicit VolumeCache(VolumeContext* volume) : inodes(volume) {}
    std::mutex lock;
    InodeScanner inodes;
    ListingPosition listing;
};

// The volume's cache, made at the first call that needs it; null when memory is short.
std::shared_ptr<VolumeCache> CacheOf(VolumeContext* volume);

// Forgets the volume's cache (at open and close).
void ReleaseVolumeCache(const VolumeContext* volume);

}  // namespace jfs
