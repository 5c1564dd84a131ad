// How the JFS reader reaches its volume: superblock, aligned reads, the inode map and
// inodes by number. Everything goes through the context's sector-read function; what is
// kept between calls is what the open put into the context and the binding, and the
// volume's cache (volume_cache.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "dtree.h"
#include "little_endian.h"
#include "memory.h"
#include "superblock.h"
#include "volume_records.h"
#include "xtree.h"

namespace jfs {

// The reader's own codes, none of which leaves the module: apart from kWrongMagic, whose
// value the open's superblock message prints, each lies outside the platform's and the
// library's ranges.
enum ReaderCode : std::uint32_t {
    kWrongMagic = 1,                        // a superblock copy without "JFS1"
    kNotMapped = 0xC1000001,                // the block lies beyond the inode map
    kChildAfterMissUnreadable = 0xC1000002,  // the map page below the key could not be read
    kStopWalk = 0xFFFFFFFF,                 // a visitor ends an extent walk early, with success
};

enum class SuperblockCopy { Primary, Secondary };

// What the reader keeps in the binding's private part while the volume is open.
struct ReaderState {
    std::uint32_t superblockFlags = 0;
    Extent inlineLog;  // blocks; not present when the log is elsewhere
};
void StoreReaderState(VolumeContext* volume, const ReaderState& state);
ReaderState LoadReaderState(const VolumeContext* volume);
inline LeafLayout LeafLayoutOf(const VolumeContext* volume) {
    return LeafLayoutOf(LoadReaderState(volume).superblockFlags);
}

// 0 and the decoded copy, the read's code, or kWrongMagic.
std::uint32_t ReadSuperblock(VolumeContext* volume, SuperblockCopy copy, Superblock& superblock);

// A page-aligned buffer kept for a run of reads that each want one in between (an inode
// or a part of a block read by itself): allocating one for every such read costs as much
// as the read. Grows to the largest size asked and stays so; whoever keeps one uses it
// from one thread at a time.
class BounceBuffer {
public:
    // Room for `size` bytes; null when memory is short.
    unsigned char* get(std::size_t size) {
        if (!buffer_ || buffer_->size() < size) {
            buffer_.reset();
            buffer_.reset(new (std::nothrow) platform::PageBuffer(size));
            if (buffer_ && !buffer_->ok()) buffer_.reset();
        }
        return buffer_ ? buffer_->data() : nullptr;
    }

private:
    std::unique_ptr<platform::PageBuffer> buffer_;
};

// Any byte range, read through whole blocks; a range that does not begin and end on a
// block's edge goes through `bounce` (or a buffer of its own).
std::uint32_t ReadAligned(VolumeContext* volume, std::uint64_t offset, std::uint32_t length, void* buffer,
                          BounceBuffer& bounce);
std::uint32_t ReadAligned(VolumeContext* volume, std::uint64_t offset, std::uint32_t length, void* buffer);

// Byte address of page iag + 1 of the inode map.
std::uint32_t LocateIag(VolumeContext* volume, std::uint32_t iag, std::uint64_t& address);
// LocateIag for a run of lookups: the map inode is read once, at the first, the upper
// pages of its tree are kept, and a key within the extent the last search ended in is
// answered from that extent, as the tree would answer it. A damaged map that places a
// million keys then costs neither reading nor a search for each.
class IagLocator {
public:
    explicit IagLocator(VolumeContext* volume) : volume_(volume) {}
    std::uint32_t locate(std::uint32_t iag, std::uint64_t& address);
    // The map's size in pages, when its inode can be read.
    std::optional<std::uint64_t> mapSizeInPages();
    // Reads the map inode again at the next lookup when it could not be read before.
    void forgetFailure() {
        if (mapCode_ != 0) mapRead_ = false;
    }

private:
    bool mapInodeRead();  // read at the first call only

    VolumeContext* volume_;
    bool mapRead_ = false;
    std::uint32_t mapCode_ = 0;
    std::uint8_t map_[kInodeSize] = {};
    std::map<std::uint64_t, std::vector<std::uint8_t>> kept_;
    std::optional<Xad> lastHit_;
};

// The LocateIag calls from IAG 0 on up to and with the first that fails, at most `limit`
// and at most the pages of the map.
std::uint64_t CountIagLookups(VolumeContext* volume, std::uint64_t limit);

// Byte address of inode n, through the IAG's extent descriptors; allocation maps are not
// consulted, so freed inodes whose extent is still described are found too.
std::uint32_t LocateInode(VolumeContext* volume, std::uint32_t inode, std::uint64_t& address);

// The inode's 512 bytes, located through the volume's cache; 0xC0000001 when it cannot
// be located or read, JTE_VOLUME_SHORT when it lies past the end of a copy cut short.
std::uint32_t ReadInode(VolumeContext* volume, std::uint32_t inode, std::uint8_t* buffer);

// Byte address of an aggregate block; nothing when it does not fit 64 bits.
std::optional<std::uint64_t> BlockAddress(const VolumeContext* volume, std::uint64_t block);

// The 4096-byte page at aggregate block `block`: 0, JTE_JFS_ERROR when the block has no
// address, or the read's code.
std::uint32_t ReadPageAt(VolumeContext* volume, std::uint64_t block, std::uint8_t* page);

// The aggregate's size in its own blocks (the context counts 512-byte blocks).
std::uint64_t AggregateBlocks(const VolumeContext* volume);

}  // namespace jfs
