#include "tree_walks.h"

#include <memory>
#include <set>

namespace jfs {
namespace {

// A page a read fills before anything looks at it: not zeroed, since the walks read one
// per call of a listing.
std::unique_ptr<std::uint8_t[]> PageForReads() { return std::make_unique_for_overwrite<std::uint8_t[]>(kPageSize); }

// The binary search of one xtree node for a logical block: the entry holding it, or
// the position after the last entry below it.
struct NodeSearch {
    std::optional<Xad> hit;
    int base = XtreeNode::kFirstEntry;
};

// On a miss, base - 1 is the last entry below the key. With entries in slots 2 to 6 and a key
// between slots 5 and 6, the search tries 4 (base 5, span 2), 6 (span 1) and 5 (base 6, span 0).
NodeSearch SearchNode(const XtreeNode& node, std::uint64_t key) {
    NodeSearch result;
    // Slots 0 and 1 are the header, so a next index below 3 means no entries.
    if (node.nextIndex() < 3) return result;
    int base = XtreeNode::kFirstEntry;
    int span = node.end() - XtreeNode::kFirstEntry;
    while (span != 0) {
        int index = base + span / 2;
        auto entry = node.entry(index);
        if (!entry) break;
        if (key >= entry->offset + entry->length) {
            base = index + 1;
            // The probed entry leaves the span too; without this, halving an even span could probe
            // one slot past the range.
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

XtreeSearch SearchXtree(const platform::ByteView& root, std::uint64_t key, const PageReader& read, int maxPages) {
    XtreeSearch result;
    std::unique_ptr<std::uint8_t[]> page;  // made at the first step down: most trees are their root
    platform::ByteView node = root;
    std::set<std::uint64_t> visited;
    for (int pages = 0; pages < maxPages; ++pages) {
        auto xtree = XtreeNode::Open(node);
        if (!xtree) {
            result.end = XtreeSearch::End::BadNode;
            return result;
        }
        NodeSearch found = SearchNode(*xtree, key);
        std::uint64_t child = 0;
        if (found.hit && xtree->leaf()) {
            result.end = XtreeSearch::End::Found;
            result.hit = *found.hit;
            return result;
        } else if (found.hit) {
            child = found.hit->address;
        } else if (xtree->internal() && found.base - 1 >= XtreeNode::kFirstEntry) {
            // The key lies in a gap or past the last entry, so the search goes down through the
            // entry below it. A key before the first entry leaves base at 2 and ends as not
            // mapped.
            child = xtree->entry(found.base - 1)->address;
        } else {
            result.end = XtreeSearch::End::NotMapped;
            return result;
        }
        // Set before the read, so a failed read can tell which way the child was chosen.
        result.afterMiss = !found.hit;
        if (!visited.insert(child).second) {
            result.end = XtreeSearch::End::Loop;
            return result;
        }
        if (!page) page = PageForReads();
        if (std::uint32_t code = read(child, page.get())) {
            result.end = XtreeSearch::End::ChildUnreadable;
            result.readCode = code;
            return result;
        }
        node = platform::ByteView(page.get(), kPageSize);
    }
    result.end = XtreeSearch::End::PageLimit;
    return result;
}

namespace {

// Reads a page the walk has not met into the chain's page: the node, or nothing when
// the page loops back, cannot be read or is no node.
std::optional<DtreeNode> ReadChainNode(LeafChain& chain, const PageReader& read, std::uint64_t block) {
    if (!chain.visited.insert(block).second) return std::nullopt;
    chain.page.resize(kPageSize);
    if (read(block, chain.page.data()) != 0) return std::nullopt;
    return DtreeNode::OpenPage(platform::ByteView(chain.page.data(), kPageSize));
}

// The leaves from `node` (the chain's page) on along the sibling chain.
DirectoryWalkEnd FollowLeaves(std::optional<DtreeNode> node, LeafChain& chain, const PageReader& read,
                              const DtreeLeafVisitor& visit) {
    for (; chain.leaves < kMaxTreePages; ++chain.leaves) {
        if (visit(*node)) return DirectoryWalkEnd::Stopped;
        std::uint64_t next = node->nextSibling();
        if (next == 0) return DirectoryWalkEnd::Done;
        node = ReadChainNode(chain, read, next);
        if (!node) return DirectoryWalkEnd::SiblingFailed;
    }
    return DirectoryWalkEnd::Done;
}

}  // namespace

DirectoryWalkEnd WalkDirectoryLeaves(const DtreeNode& root, const PageReader& read, const DtreeLeafVisitor& visit) {
    LeafChain chain;
    return WalkDirectoryLeaves(root, read, visit, chain);
}

DirectoryWalkEnd WalkDirectoryLeaves(const DtreeNode& root, const PageReader& read, const DtreeLeafVisitor& visit,
                                     LeafChain& chain) {
    chain = LeafChain{};
    if (root.leaf()) return visit(root) ? DirectoryWalkEnd::Stopped : DirectoryWalkEnd::Done;
    std::optional<DtreeNode> node = root;
    for (int pages = 0; !node->leaf(); ++pages) {
        auto slot = node->entrySlot(0);
        auto child = slot ? node->childOf(*slot) : std::nullopt;
        if (pages >= kMaxTreePages || !child) return DirectoryWalkEnd::DescentFailed;
        node = ReadChainNode(chain, read, child->address);
        if (!node) return DirectoryWalkEnd::DescentFailed;
    }
    return FollowLeaves(node, chain, read, visit);
}

DirectoryWalkEnd ResumeDirectoryLeaves(LeafChain& chain, const PageReader& read, const DtreeLeafVisitor& visit) {
    if (chain.page.size() != kPageSize) return DirectoryWalkEnd::SiblingFailed;
    auto node = DtreeNode::OpenPage(platform::ByteView(chain.page.data(), kPageSize));
    if (!node) return DirectoryWalkEnd::SiblingFailed;
    return FollowLeaves(node, chain, read, visit);
}

}  // namespace jfs
