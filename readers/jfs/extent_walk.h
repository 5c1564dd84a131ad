// Walks the leaf entries of a file's extent tree in logical order, bounded against
// damaged trees: node sizes, depth, pages met twice and blocks outside the volume.
#pragma once

#include <cstdint>
#include <functional>

#include "volume_access.h"
#include "volume_records.h"
#include "xtree.h"

namespace jfs {

// The codes a walk reports for the faults it meets; the two users of the walk judge
// some faults differently.
struct WalkCodes {
    std::uint32_t internalWithoutEntries;
    std::uint32_t nodeOverfull;        // next index beyond the node's slots (or above 256)
    std::uint32_t childBeyondVolume;
    std::uint32_t childUnreadable;
    std::uint32_t childWithoutEntries;
};

// Called for each leaf entry of non-zero length; a non-zero result ends the walk and is
// returned (kStopWalk ends it with 0).
using LeafVisitor = std::function<std::uint32_t(const Xad&)>;

std::uint32_t WalkLeaves(VolumeContext* volume, const XtreeNode& root, const WalkCodes& codes,
                         const LeafVisitor& visit);

// A data block number the volume can hold: at or above 16, not beyond its size.
bool PlausibleDataBlock(const VolumeContext* volume, std::uint64_t block);

}  // namespace jfs
