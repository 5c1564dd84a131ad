// How much of a deleted JFS file is still its own: the blocks of its extents that the
// block allocation map now gives to another file are lost (rm clears a file's own bits).
#pragma once

#include <cstdint>
#include <vector>

#include "recoverable_share.h"
#include "volume_records.h"

namespace jfs {

// The JFSQueryRecoverable answer for an inode: a live file is its own whole; a deleted
// one has lost what FindTakenBlocks finds.
std::uint32_t QueryRecoverable(VolumeContext* volume, std::uint32_t inode, RecoverableShare* share);

// The logical blocks of a deleted inode's extents (up to its size) that the map does not
// mark free, in order and apart; a dmap that cannot be read counts its blocks as taken.
// JTE_UNABLE when the tree names no block or a block off the volume, JTE_JFS_ERROR when
// the map's inode cannot be read.
std::uint32_t FindTakenBlocks(VolumeContext* volume, const std::uint8_t* inodeImage,
                              std::vector<readers::BlockRange>& taken);

}  // namespace jfs
