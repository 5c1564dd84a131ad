/*
 * Finds deleted inodes in free blocks, then works out names and paths for them. ScanFreeSpace
 * reads the free runs piece by piece, puts each 512-byte slot through PlausibleFreedInode and
 * gathers byte addresses by inode number. Images of deleted folders then go to
 * NamesFromFolderTrees, which walks their leaves, or the pages an emptied root once pointed at,
 * and gathers names by child inode. FoundFolderPath climbs from a folder towards the root with
 * those names, testing each against the inode it is to stand for. Scan and name gathering both
 * note conflicting finds in a set and drop them at the end.
 */
#include "found_inodes.h"

#include <algorithm>
#include <set>

#include "inode.h"
#include "memory.h"
#include "tree_walks.h"
#include "xtree.h"

namespace jfs {
namespace {

constexpr std::uint32_t kRegular = 0x8000;
constexpr std::size_t kStampAt = 0;
constexpr std::size_t kFilesetAt = 4;
constexpr std::size_t kOwnExtentAt = 16;
constexpr std::size_t kBlocksHeldAt = 32;
// 32 inodes of 512 bytes make 16384 bytes: 4 blocks of 4096, or 32 blocks of 512.
constexpr std::uint64_t kExtentBytes = std::uint64_t{kInodesPerExtent} * kInodeSize;
constexpr std::uint64_t kFirstDataBlock = 16;  // below it lie the superblocks and the aggregate's tables
constexpr std::uint32_t kMostBlocksPerRead = 256;
constexpr std::uint32_t kMostLinks = 65000;       // the volume refuses more links to an inode
constexpr std::uint32_t kMostEaBytes = 65536;
constexpr std::uint8_t kXadFlags = 0x1F;           // new, extended, compressed, not recorded, copy on write
// The slots of a directory's root that hold entries (slot 0 is its header).
constexpr int kRootEntrySlots = dtree::kRootSlots - 1;

bool SitsInOwnExtent(const platform::ByteView& image, const Dinode& d, std::uint64_t at, const FreedInodeRules& rules,
                     BlockMap& map) {
    // The length has to come to exactly one inode extent, so a descriptor with a stray length
    // fails before its address is used.
    auto extent = DecodeExtent(image, kOwnExtentAt);
    if (!extent || (std::uint64_t{extent->length} << rules.l2BlockSize) != kExtentBytes) return false;
    // Keeps the shift below from losing the address's high bits, which could make a wrong address
    // match `at`.
    if (extent->address > (UINT64_MAX >> rules.l2BlockSize) - 1) return false;
    // The inode's place in its extent follows from its number. Number 100 in an extent at block
    // 1000 of 4096 bytes: 100 % 32 = 4, so 4096000 + 4 * 512 = 4098048 must equal `at`.
    const std::uint64_t own = (extent->address << rules.l2BlockSize) + std::uint64_t{d.number % kInodesPerExtent} * kInodeSize;
    return own == at && map.free(extent->address, extent->length);
}

bool PlausibleTimes(const Dinode& d, const FreedInodeRules& rules) {
    // Equal times pass, so an inode never changed after it was made is taken; a creation time of 0
    // is not.
    return d.createTime != 0 && d.createTime <= d.changeTime && d.changeTime <= rules.now;
}

bool OnFreeBlocks(std::uint64_t address, std::uint64_t length, BlockMap& map) {
    // A length of 0 is refused here, before the map is asked.
    return length != 0 && address >= kFirstDataBlock && map.free(address, length);
}

// A file's tree: entries in logical order, none past the size, each on free blocks, the
// pages below the root read (each where its own descriptor says) and judged alike. A tree
// of more pages than a check may read is not taken.
constexpr int kMostTreeDepth = 8;
constexpr int kMostTreePagesChecked = 1024;
constexpr std::size_t kXtreeSelfAt = 24;

struct FileTreeCheck {
    const FreedInodeRules& rules;
    BlockMap& map;
    const PageReader& read;
    std::uint64_t sizeBlocks;
    // The page budget and the visited set serve the whole tree, not one level, so one check object
    // must not be used for two files.
    int pagesLeft = kMostTreePagesChecked;
    std::set<std::uint64_t> visited;

    bool node(const XtreeNode& tree, int depth) {
        // A node must be a leaf or internal, not both or neither. One without entries is refused
        // too, so a file whose tree is empty is not taken.
        if (tree.leaf() == tree.internal() || tree.nextIndex() > tree.slotCount() || tree.end() <= XtreeNode::kFirstEntry)
            return false;
        // An internal entry points at one tree page, so that page's blocks are tested in place of
        // the entry's own length.
        const std::uint64_t pageBlocks = std::uint64_t{kPageSize} >> rules.l2BlockSize;
        std::uint64_t next = 0;
        for (int i = XtreeNode::kFirstEntry; i < tree.end(); ++i) {
            auto xad = *tree.entry(i);
            // A gap between entries is allowed, an overlap is not: after an entry at offset 0 of
            // length 4, `next` is 4, so an entry at 3 fails while one at 4 or 10 passes.
            if ((xad.flag & ~kXadFlags) != 0 || xad.offset < next) return false;
            if (!OnFreeBlocks(xad.address, tree.leaf() ? xad.length : pageBlocks, map)) return false;
            // An internal entry moves `next` by 1 only, which asks for strictly rising offsets
            // among the children.
            next = xad.offset + (tree.leaf() ? xad.length : 1);
            if (tree.leaf() && next > sizeBlocks) return false;
            if (tree.internal() && !child(xad.address, depth)) return false;
        }
        return true;
    }

    bool child(std::uint64_t block, int depth) {
        // The root is depth 0, so at most 8 levels lie below it. A block met twice fails the whole
        // tree, which also ends a loop of pages; the budget is charged before that test.
        if (depth >= kMostTreeDepth || --pagesLeft < 0 || !visited.insert(block).second) return false;
        // Each level has a page buffer of its own: the level above goes on with the rest of its
        // entries after this call returns.
        std::vector<std::uint8_t> page(kPageSize);
        if (read(block, page.data()) != 0) return false;
        platform::ByteView view(page.data(), page.size());
        auto tree = XtreeNode::Open(view);
        // The page must name `block` as its own address before its entries are judged one level
        // deeper.
        return tree && Address40(view, kXtreeSelfAt + 3, kXtreeSelfAt + 4) == block && node(*tree, depth + 1);
    }
};

bool PlausibleFileTree(const platform::ByteView& image, const Dinode& d, const FreedInodeRules& rules, BlockMap& map,
                       const PageReader& read) {
    auto root = XtreeNode::Open(TreeRootOf(image));
    if (!root || (root->flag() & XtreeNode::kRoot) == 0) return false;
    // Rounded up, so a partly filled last block counts: size 5000 with 4096-byte blocks gives
    // (5000 + 4095) >> 12 = 2, and a leaf entry may end at block 2 at the latest.
    const std::uint64_t sizeBlocks = (d.size + (std::uint64_t{1} << rules.l2BlockSize) - 1) >> rules.l2BlockSize;
    FileTreeCheck check{rules, map, read, sizeBlocks, kMostTreePagesChecked, {}};
    if (!check.node(*root, 0)) return false;
    // The inode's own count of blocks held is only bounded by the volume's blocks; it is not
    // compared with the tree's lengths.
    auto held = image.u64(kBlocksHeldAt);
    return held && *held <= map.blocks();
}

// Each kind has its own size limit, and a flag outside the three kinds fails. With flag 0 a size
// other than 0 contradicts the flag.
bool KnownDescriptor(const DataDescriptor& descriptor) {
    switch (descriptor.flag) {
    case 0: return descriptor.size == 0;
    case DataDescriptor::kInline: return descriptor.size <= Dinode::kInlineEaSize;
    case DataDescriptor::kExtent: return descriptor.size <= kMostEaBytes && descriptor.extent.present();
    default: return false;
    }
}

bool PlausibleAttributes(const Dinode& d, BlockMap& map) {
    if (!KnownDescriptor(d.ea) || !KnownDescriptor(d.acl)) return false;
    // Only an extended-attribute extent needs the block map; inline or absent attributes have no
    // blocks to look up.
    if (d.ea.flag != DataDescriptor::kExtent) return true;
    return OnFreeBlocks(d.ea.extent.address, d.ea.extent.length, map);
}

// Every entry takes a slot of its own at least, and the table and the free list name slots.
bool PlausibleFolderRoot(const platform::ByteView& image, const Dinode& d, const FreedInodeRules& rules) {
    platform::ByteView root = TreeRootOf(image);
    auto header = dtree::DecodeRootHeader(root);
    if (!header) return false;
    const bool leaf = header->leaf(), internal = (header->flag & dtree::kInternal) != 0;
    const int count = header->count, freeCount = header->freeCount, freeList = header->freeList;
    // Entries and free slots may come to less than 8, as continuation slots are in neither count:
    // 3 entries and 2 free slots pass, 5 and 4 do not. A count of 0 passes, so an emptied folder
    // is still found.
    if ((header->flag & dtree::kRoot) == 0 || leaf == internal || count > kRootEntrySlots || freeCount < 0 ||
        count + freeCount > kRootEntrySlots)
        return false;
    if (freeList != -1 && (freeList < 1 || freeList > kRootEntrySlots)) return false;
    std::set<int> slots;
    for (int i = 0; i < count; ++i) {
        // Read as signed, a table byte of 0xFF becomes -1 and fails the lower bound. A slot listed
        // twice fails as well, since two entries cannot share a head slot.
        const int slot = static_cast<std::int8_t>(header->rootTable[i]);
        if (slot < 1 || slot > kRootEntrySlots || !slots.insert(slot).second) return false;
    }
    return d.parent >= kRootDirectory && d.parent < rules.inodeLimit && DtreeNode::OpenRoot(root).has_value();
}

}  // namespace

bool PlausibleFreedInode(const platform::ByteView& image, std::uint64_t at, const FreedInodeRules& rules,
                         BlockMap& map, const PageReader& readPage) {
    // Most of free space is no inode: two words tell, before anything is decoded.
    if (image.u32(kStampAt) != rules.stamp || image.u32(kFilesetAt) != rules.fileset) return false;
    // From here the tests run from cheap to dear: fields of the inode, then the block map, and
    // last the file tree, which may read up to 1024 pages.
    auto d = DecodeDinode(image);
    if (!d) return false;
    const std::uint32_t type = d->mode & Dinode::kTypeMask;
    if ((type != kRegular && type != Dinode::kDirectory) || !PlausibleTimes(*d, rules)) return false;
    if (d->linkCount > kMostLinks || d->number >= rules.inodeLimit) return false;
    if (!SitsInOwnExtent(image, *d, at, rules, map) || !PlausibleAttributes(*d, map)) return false;
    if (d->isDirectory()) return PlausibleFolderRoot(image, *d, rules);
    return PlausibleFileTree(image, *d, rules, map, readPage);
}

bool ScanFreeSpace(const FreeSpaceSource& source, BlockMap& runs, BlockMap& map, FreedInodes& found) {
    const int l2 = source.rules.l2BlockSize;
    platform::PageBuffer buffer(std::size_t{kMostBlocksPerRead} << l2);  // page-aligned, for direct reads
    if (!buffer.ok()) return true;
    // Numbers met twice are kept aside until the scan ends. Erasing one from `found` at once would
    // let a third copy go in as if it were the first.
    std::set<std::uint32_t> doubled;
    std::uint64_t blocksRead = 0;
    bool stopped = false;
    // Tree pages are read into the caller's memory, not into `buffer`, whose slots are still being
    // looked through. A page is 1 block of 4096 bytes or 8 of 512.
    const PageReader readPage = [&source, l2](std::uint64_t block, std::uint8_t* page) {
        return source.readBlocks(block, static_cast<std::uint32_t>(std::uint64_t{kPageSize} >> l2), page);
    };
    auto look = [&](std::uint64_t block, std::uint32_t count) {
        const std::uint64_t base = block << l2;
        for (std::uint64_t offset = 0; offset < (std::uint64_t{count} << l2); offset += kInodeSize) {
            const std::uint8_t* bytes = buffer.data() + offset;
            // The two words that rule out nearly every slot, read straight off the buffer.
            if (platform::LoadLe<std::uint32_t>(bytes + kStampAt) != source.rules.stamp ||
                platform::LoadLe<std::uint32_t>(bytes + kFilesetAt) != source.rules.fileset)
                continue;
            platform::ByteView slot(bytes, kInodeSize);
            if (!PlausibleFreedInode(slot, base + offset, source.rules, map, readPage)) continue;
            // The inode number lies at byte 8; the slot is a full 512 bytes, so the read cannot
            // come back empty.
            const std::uint32_t number = *slot.u32(8);
            if (source.mapHolds(number)) continue;
            // `emplace` keeps the first address. Entries the caller already had in `found` count
            // as first finds too.
            if (!found.emplace(number, base + offset).second) doubled.insert(number);
        }
    };
    runs.forEachFreeRun([&](std::uint64_t first, std::uint64_t length) {
        for (std::uint64_t done = 0; done < length;) {
            // A run of 600 blocks is read as 256, 256 and 88.
            const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(length - done, kMostBlocksPerRead));
            // A failed read loses only this piece; the loop still moves on and counts its blocks,
            // so the progress told to `keepGoing` covers the whole run.
            if (source.readBlocks(first + done, count, buffer.data()) == 0) look(first + done, count);
            done += count;
            blocksRead += count;
            // The assignment is intended: it records the stop for the final return and answers
            // true in one go.
            if (!source.keepGoing(blocksRead)) return stopped = true;
        }
        return false;
    });
    for (std::uint32_t number : doubled) found.erase(number);
    return !stopped;
}

namespace {

// The entries in use of one leaf: inode number and name without its ending 0.
void CollectLeaf(const DtreeNode& leaf, LeafLayout layout, const FolderImage& folder, std::uint32_t modified,
                 std::map<std::uint32_t, TreeName>& names, std::set<std::uint32_t>& doubled) {
    for (int i = 0; i < leaf.entryCount(); ++i) {
        auto slot = leaf.entrySlot(i);
        auto entry = slot ? AssembleName(leaf, *slot, layout) : std::nullopt;
        // A table entry that names no slot of the node, or one with inode 0, is passed over; the
        // rest of the leaf is still read.
        if (!entry || entry->inode == 0) continue;
        // Cut at the first 0, so a name whose chain broke early keeps only the characters before
        // the gap.
        Name name(entry->name.begin(), std::find(entry->name.begin(), entry->name.end(), 0));
        if (name.empty()) continue;
        TreeName found{{folder.inode, std::move(name)}, modified};
        // `found` is copied in, as it is still compared below when the inode already has a name.
        auto [at, added] = names.emplace(entry->inode, found);
        // The same entry met again (a page reached twice) is no second name.
        if (!added && (at->second.name.directory != found.name.directory || at->second.name.name != found.name.name))
            doubled.insert(entry->inode);
    }
}

}  // namespace

namespace {

// Where a page of a directory's tree says it lies.
std::optional<std::uint64_t> OwnAddress(const platform::ByteView& page) {
    auto header = dtree::DecodePageHeader(page);
    if (!header) return std::nullopt;
    return header->self.address;
}

// A page of a tree sits where its own descriptor says: anything else there (a page of the
// log, another structure, a stale copy) is not the page the tree points to.
PageReader OwnPagesOnly(const PageReader& read) {
    // The reader is captured by value, so the returned one does not depend on the argument's
    // lifetime. A failed read passes its code on; a page without a readable header compares
    // unequal to `block` and gives 1.
    return [read](std::uint64_t block, std::uint8_t* page) -> std::uint32_t {
        if (std::uint32_t code = read(block, page)) return code;
        auto self = OwnAddress(platform::ByteView(page, kPageSize));
        return self == block ? 0u : 1u;
    };
}

// The pages below a root that the volume emptied when the folder's last entry went: the
// freed slots keep the address bytes of the entries that pointed at the pages.
void VisitReleasedPages(const DtreeNode& root, const PageReader& read, const DtreeLeafVisitor& visit) {
    // Own addresses of the leaves visited. They can be compared with block numbers because `read`
    // gives only pages whose own address is the block asked for.
    std::set<std::uint64_t> seen;
    std::vector<std::uint8_t> page(kPageSize);
    auto visitOnce = [&](const DtreeNode& leaf) {
        auto self = OwnAddress(leaf.bytes());
        return self && seen.insert(*self).second && visit(leaf);
    };
    // Every slot but the header is tried, since the emptied table no longer tells which ones held
    // entries.
    for (int slot = 1; slot < root.slotCount(); ++slot) {
        auto child = root.childOf(slot);  // a freed slot keeps what its entry pointed at
        auto address = child ? std::optional<std::uint64_t>(child->address) : std::nullopt;
        if (!address || *address == 0 || seen.count(*address) != 0 || read(*address, page.data()) != 0) continue;
        auto node = DtreeNode::OpenPage(platform::ByteView(page.data(), page.size()));
        if (!node) continue;
        if (!node->leaf()) {
            // The comma drops the visit's answer and returns false, so a leaf already seen does
            // not end the walk.
            WalkDirectoryLeaves(*node, read, [&](const DtreeNode& leaf) { return visitOnce(leaf), false; });
            continue;
        }
        // A leaf: it and the leaves after it in the sibling chain.
        std::vector<std::uint8_t> chain(page);
        // The page bound ends an overlong chain; a loop ends sooner, because each leaf enters
        // `seen` before its successor is looked up.
        for (int pages = 0; pages < kMaxTreePages; ++pages) {
            auto leaf = DtreeNode::OpenPage(platform::ByteView(chain.data(), chain.size()));
            if (!leaf || !leaf->leaf()) break;
            visitOnce(*leaf);
            // Taken out before the read below, which overwrites `chain`, the memory `leaf` looks
            // into.
            const std::uint64_t next = leaf->nextSibling();
            if (next == 0 || seen.count(next) != 0 || read(next, chain.data()) != 0) break;
        }
    }
}

}  // namespace

std::map<std::uint32_t, TreeName> NamesFromFolderTrees(const std::vector<FolderImage>& folders, LeafLayout layout,
                                                       const PageReader& readFreePage) {
    std::map<std::uint32_t, TreeName> names;
    std::set<std::uint32_t> doubled;
    // Wrapped once here, so both ways of walking below get only pages that lie where they say.
    const PageReader read = OwnPagesOnly(readFreePage);
    for (const FolderImage& folder : folders) {
        platform::ByteView image(folder.image.data(), folder.image.size());
        auto d = DecodeDinode(image);
        auto root = d ? DtreeNode::OpenRoot(TreeRootOf(image)) : std::nullopt;
        if (!root) continue;
        auto collect = [&](const DtreeNode& leaf) {
            CollectLeaf(leaf, layout, folder, d->modifyTime, names, doubled);
            return false;
        };
        // A leaf root with no entries has nothing to walk, so its freed slots are searched for the
        // old pages instead.
        if (root->leaf() && root->entryCount() == 0) VisitReleasedPages(*root, read, collect);
        else WalkDirectoryLeaves(*root, read, collect);
    }
    // Done after the last folder: erased earlier, an inode could get a name again from a third
    // tree.
    for (std::uint32_t inode : doubled) names.erase(inode);
    return names;
}

std::optional<Name> FoundFolderPath(std::uint32_t directory, const std::map<std::uint32_t, TreeName>& treeNames,
                                    const FreedInodes& freed, const std::map<std::uint32_t, DeletedName>& passNames,
                                    const NamesSource& source) {
    constexpr std::size_t kMostFolders = 256;
    std::vector<Name> parts;
    std::set<std::uint32_t> visited;
    Name path;
    std::vector<std::uint8_t> image(kInodeSize);
    for (std::uint32_t d = directory; d != kRootDirectory;) {
        // Climbing stops without a path after 256 named folders, at a folder met a second time, or
        // at an inode that cannot be read.
        if (parts.size() >= kMostFolders || !visited.insert(d).second || !source.readInode(d, image.data()))
            return std::nullopt;
        const platform::ByteView view(image.data(), image.size());
        auto tree = treeNames.find(d);
        auto pass = passNames.find(d);
        if (tree != treeNames.end() && TreeNameFits(tree->second, view)) {
            // Names are gathered from the innermost folder outwards, and `d` moves on to the
            // parent the same name gives.
            parts.push_back(tree->second.name.name);
            d = tree->second.name.directory;
        } else if (freed.count(d) != 0 && pass != passNames.end() && NameFitsInode(pass->second, view)) {
            parts.push_back(pass->second.name);
            d = pass->second.directory;
        } else if (freed.count(d) != 0) {
            // A folder found in free space with no fitting name ends the search; it is not handed
            // to FolderPath.
            return std::nullopt;
        } else {
            auto rest = FolderPath(d, passNames, source);
            if (!rest) return std::nullopt;
            // A bare "/" is left out, as each part below brings its own slash: with it, folder a
            // would come out as "//a".
            if (rest->size() > 1) path = *rest;
            break;
        }
    }
    // Parts were gathered child first, so they are added in reverse: b, then a, after "/x" gives
    // "/x/a/b".
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        path.push_back('/');
        path.insert(path.end(), it->begin(), it->end());
    }
    // Reached with nothing gathered when `directory` is the root itself, or when FolderPath
    // answered "/".
    if (path.empty()) path.push_back('/');
    return path;
}

bool TreeNameFits(const TreeName& name, const platform::ByteView& childImage) {
    auto child = DecodeDinode(childImage);
    // Equal times fit: a child may be made in the same second in which its folder last changed.
    if (!child || child->createTime > name.folderModified) return false;
    // The parent is compared for folders only; a file is judged by time alone.
    return !child->isDirectory() || child->parent == name.name.directory;
}

}  // namespace jfs
