/*
 * Keeps one cache per volume context in a process-wide map and reads inodes by number through it.
 * A read looks among the images the deleted-inode scan kept, then asks the scanner for the
 * address, and reads the inode's block unless it is the one in hand. The map's lock is let go
 * before a cache's own lock is taken, so a slow read does not hold up lookups for other volumes.
 */
#include "volume_cache.h"

#include <cstring>
#include <map>
#include <new>

#include "result_codes.h"

namespace jfs {
namespace {

// Contexts of several threads meet here, so the map is guarded; each cache has its own
// lock for its contents.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}
std::map<const VolumeContext*, std::shared_ptr<VolumeCache>>& Registry() {
    static std::map<const VolumeContext*, std::shared_ptr<VolumeCache>> caches;
    return caches;
}

}  // namespace

// next_ stays 0 while the list fills, so the 65th image replaces the first, the 66th the second,
// and so on round the 64 places.
void FoundInodes::keep(std::uint32_t inode, const std::uint8_t* image) {
    if (numbers_.size() < kMostKept) {
        numbers_.push_back(inode);
        images_.insert(images_.end(), image, image + kInodeSize);
        return;
    }
    numbers_[next_] = inode;
    std::memcpy(images_.data() + next_ * kInodeSize, image, kInodeSize);
    next_ = (next_ + 1) % kMostKept;
}

bool FoundInodes::find(std::uint32_t inode, std::uint8_t* buffer) const {
    for (std::size_t i = 0; i < numbers_.size(); ++i)
        if (numbers_[i] == inode) {
            std::memcpy(buffer, images_.data() + i * kInodeSize, kInodeSize);
            return true;
        }
    return false;
}

std::shared_ptr<VolumeCache> CacheOf(VolumeContext* volume) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    std::shared_ptr<VolumeCache>& cache = Registry()[volume];
    if (!cache) {
        cache = std::shared_ptr<VolumeCache>(new (std::nothrow) VolumeCache(volume));
        // The erase destroys the entry `cache` refers to, hence the plain null; with the entry
        // gone, the next call tries again.
        if (!cache || !cache->ok()) {
            Registry().erase(volume);
            return nullptr;
        }
    }
    return cache;
}

InodeScanner::Outcome ReadMappedInode(VolumeContext* volume, std::uint32_t inode, std::uint8_t* buffer) {
    std::shared_ptr<VolumeCache> cache = CacheOf(volume);
    if (!cache) {
        std::uint64_t address = 0;
        if (LocateInode(volume, inode, address) != NO_ERROR) return InodeScanner::Outcome::Skip;
        return ReadAligned(volume, address, kInodeSize, buffer) == NO_ERROR ? InodeScanner::Outcome::Found
                                                                            : InodeScanner::Outcome::End;
    }
    std::lock_guard<std::mutex> hold(cache->lock);
    // The map places an inode the scan found where the scan read it: the same bytes.
    if (cache->found.find(inode, buffer)) return InodeScanner::Outcome::Found;
    cache->inodes.forgetFailures();
    auto address = cache->inodes.addressOf(inode);
    if (!address) return InodeScanner::Outcome::Skip;
    // An inode never crosses a block: blocks are 512 bytes or more, inodes 512 apart.
    const std::uint64_t block = volume->blockSize;
    // This also keeps a block size of 0 from the division below.
    if (block < kInodeSize) return InodeScanner::Outcome::End;
    // With 4096-byte blocks, address 0x12600 gives block 0x12000, and the copy starts 0x600 into
    // it.
    const std::uint64_t at = *address / block * block;
    if (at != cache->inodeBlockAt) {
        // Marked empty before the buffer changes: after a failed read its bytes must not pass for
        // the old block.
        cache->inodeBlockAt = UINT64_MAX;
        cache->inodeBlock.resize(block);
        if (ReadAligned(volume, at, static_cast<std::uint32_t>(block), cache->inodeBlock.data()) != NO_ERROR)
            return InodeScanner::Outcome::End;
        cache->inodeBlockAt = at;
    }
    std::memcpy(buffer, cache->inodeBlock.data() + (*address - at), kInodeSize);
    return InodeScanner::Outcome::Found;
}

// A call that still holds the shared pointer keeps its cache alive until it is done.
void ReleaseVolumeCache(const VolumeContext* volume) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    Registry().erase(volume);
}

}  // namespace jfs
