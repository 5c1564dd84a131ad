// The two walks every JFS reader needs, over pages its caller reads: the search of an
// extent tree (xtree) for one logical block, and the leaves of a directory tree (dtree)
// in name order. Each caller keeps its own messages and codes; the walks only say how
// they ended. Both are bounded against damaged trees: pages met twice end them, and so
// does a page count far above any real tree.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "dtree.h"
#include "xtree.h"

namespace jfs {

// Reads the 4096-byte page at aggregate block `block` into `page`: 0, or the read's code.
using PageReader = std::function<std::uint32_t(std::uint64_t block, std::uint8_t* page)>;

constexpr int kMaxTreePages = 10000;

struct XtreeSearch {
    enum class End {
        Found,            // `hit` is the leaf entry that holds the key
        NotMapped,        // no entry holds the key
        BadNode,          // a node's header does not fit it
        Loop,             // a page was met twice
        ChildUnreadable,  // `readCode` from the page reader
        PageLimit,
    };
    End end = End::NotMapped;
    Xad hit;
    bool afterMiss = false;  // ChildUnreadable: the child was the entry below the key
    std::uint32_t readCode = 0;
};

// Searches the tree below `root` for logical block `key`, reading at most `maxPages`.
XtreeSearch SearchXtree(const platform::ByteView& root, std::uint64_t key, const PageReader& read,
                        int maxPages = kMaxTreePages);

enum class DirectoryWalkEnd {
    Done,           // every leaf was visited
    Stopped,        // the visitor asked to stop
    DescentFailed,  // the way down to the leftmost leaf could not be read or loops
    SiblingFailed,  // a leaf of the chain could not be read, or the chain loops
};

// Called with each leaf (a root that is a leaf included); true ends the walk.
using DtreeLeafVisitor = std::function<bool(const DtreeNode& leaf)>;

// Descends from `root` to the leftmost leaf, then follows the leaves' sibling chain.
DirectoryWalkEnd WalkDirectoryLeaves(const DtreeNode& root, const PageReader& read, const DtreeLeafVisitor& visit);

// Where a walk of the leaves stands: the pages it has met, the leaves it has visited
// along the chain and the leaf page in hand. A walk that stopped goes on from it exactly
// as it would have gone on had it not stopped, with the same checks against loops and
// overlong chains.
struct LeafChain {
    std::set<std::uint64_t> visited;
    int leaves = 0;
    std::vector<std::uint8_t> page;  // the leaf in hand; empty before the first
};

// WalkDirectoryLeaves, which leaves in `chain` where it stopped (a root that is a leaf
// leaves none).
DirectoryWalkEnd WalkDirectoryLeaves(const DtreeNode& root, const PageReader& read, const DtreeLeafVisitor& visit,
                                     LeafChain& chain);
// Visits the leaf in hand again, then goes on along the chain. A chain without a leaf
// page ends at once as SiblingFailed.
DirectoryWalkEnd ResumeDirectoryLeaves(LeafChain& chain, const PageReader& read, const DtreeLeafVisitor& visit);

}  // namespace jfs
