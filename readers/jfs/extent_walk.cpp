#include "extent_walk.h"

#include <array>
#include <set>

#include "layout.h"
#include "memory.h"
#include "result_codes.h"
#include "volume_access.h"

namespace jfs {
namespace {

constexpr int kMaxDepth = 32;  // far above any real tree; only a damaged one gets here

struct Walk {
    VolumeContext* volume;
    const WalkCodes& codes;
    const LeafVisitor& visit;
    std::set<std::uint64_t> visited;
    // The page in hand at each depth, kept for its siblings: a walk of a large file's tree
    // reads many pages, and a buffer allocated for each costs as much as reading it.
    std::array<BounceBuffer, kMaxDepth + 1> pages{};

    std::uint32_t node(const XtreeNode& xtree, int depth) {
        // Both limits are checked before any entry is used, since the loops below dereference
        // entry(i) without testing it.
        if (xtree.nextIndex() > xtree.slotCount() || xtree.nextIndex() > XtreeNode::kPageSlots)
            return codes.nodeOverfull;
        if (xtree.leaf()) return leaf(xtree);
        if (xtree.nextIndex() <= XtreeNode::kFirstEntry) return codes.internalWithoutEntries;
        for (int i = XtreeNode::kFirstEntry; i < xtree.end(); ++i) {
            if (std::uint32_t code = child(*xtree.entry(i), depth)) return code;
        }
        return NO_ERROR;
    }

    std::uint32_t leaf(const XtreeNode& xtree) {
        for (int i = XtreeNode::kFirstEntry; i < xtree.end(); ++i) {
            Xad xad = *xtree.entry(i);
            if (xad.length == 0) continue;
            if (std::uint32_t code = visit(xad)) return code;
        }
        return NO_ERROR;
    }

    std::uint32_t child(const Xad& entry, int depth) {
        if (entry.address > volume->volumeSize) return codes.childBeyondVolume;
        if (depth >= kMaxDepth || !visited.insert(entry.address).second) return codes.childUnreadable;
        unsigned char* page = pages[static_cast<std::size_t>(depth) + 1].get(kPageSize);
        if (page == nullptr) return codes.childUnreadable;
        if (ReadPageAt(volume, entry.address, page) != NO_ERROR) return codes.childUnreadable;
        auto xtree = XtreeNode::Open(platform::ByteView(page, kPageSize));
        if (!xtree || xtree->nextIndex() < XtreeNode::kFirstEntry) return codes.childWithoutEntries;
        return node(*xtree, depth + 1);
    }
};

}  // namespace

bool PlausibleDataBlock(const VolumeContext* volume, std::uint64_t block) {
    return block >= 16 && block <= volume->volumeSize;
}

std::uint32_t WalkLeaves(VolumeContext* volume, const XtreeNode& root, const WalkCodes& codes,
                         const LeafVisitor& visit) {
    Walk walk{volume, codes, visit, {}};
    std::uint32_t code = walk.node(root, 0);
    // A visitor that has all it wants ends the walk early with kStopWalk, which must not reach the
    // caller as a failure.
    return code == kStopWalk ? NO_ERROR : code;
}

}  // namespace jfs
