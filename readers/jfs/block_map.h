// The block allocation map of a JFS aggregate (aggregate inode 2): which blocks it now
// gives to a file, and from that how much of a deleted file is still its own.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "recoverable_share.h"
#include "volume_records.h"
#include "xtree.h"

namespace jfs {

// Reads the map's dmap pages as asked, one kept at a time.
class BlockMap {
public:
    explicit BlockMap(VolumeContext* volume) : volume_(volume) {}
    // Whether the map marks `block` allocated (its persistent bit): 0 and the answer, or
    // JTE_JFS_ERROR when the map cannot be read there or its page is not that block's.
    std::uint32_t allocated(std::uint64_t block, bool& inUse);

private:
    std::uint32_t loadExtents();
    std::optional<std::uint64_t> pageAddress(std::uint64_t logicalBlock) const;

    VolumeContext* volume_;
    bool extentsRead_ = false;
    std::uint32_t extentsCode_ = 0;
    std::vector<Xad> extents_;                 // the map file's extents, in order
    std::optional<std::uint64_t> pageStart_;   // first block the kept page describes
    std::vector<std::uint8_t> page_;
};

// The JFSQueryRecoverable answer for an inode: a live file is its own whole; a deleted
// one has lost the blocks of its extents the map now marks allocated.
std::uint32_t QueryRecoverable(VolumeContext* volume, std::uint32_t inode, RecoverableShare* share);

// The logical blocks of a deleted inode's extents (up to its size) that the map now
// gives to another file, in order and apart; for a copy that leaves those out.
std::uint32_t FindTakenBlocks(VolumeContext* volume, const std::uint8_t* inodeImage,
                              std::vector<readers::BlockRange>& taken);

}  // namespace jfs
