// The directory tree (dtree): a root of 9 slots in the inode, or pages of 128 slots.
// Slots are 32 bytes; slot 0 is the header. Leaf entries come in two layouts, told
// apart by the superblock: the legacy head slot holds 13 name characters, the indexed
// one 11 characters followed by a 32-bit index. A name longer than its head slot goes on
// in continuation slots, each naming the next; a removed entry keeps its slots on the
// node's free list, where the list's link overwrites the low half of its inode number.
// This file is the one description of the layout: the reader, the names of deleted
// files and the log's images of nodes all read slots through it.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

#include "layout.h"

namespace jfs {

enum class LeafLayout { Legacy, Indexed };

LeafLayout LeafLayoutOf(std::uint32_t superblockFlags);

namespace dtree {

constexpr int kSlotSize = 32;
constexpr int kSlotLog2 = 5;
constexpr int kRootSlots = 9;    // header included
constexpr int kPageSlots = 128;  // header included
using SlotSet = std::bitset<kPageSlots>;

// Header flags.
constexpr std::uint8_t kRoot = 0x01;
constexpr std::uint8_t kLeaf = 0x02;
constexpr std::uint8_t kInternal = 0x04;

// The header, slot 0; a root and a page share bytes 16 to 19.
constexpr std::size_t kNextSiblingAt = 0;  // page: the next leaf (block), 0 at the last
constexpr std::size_t kFlagAt = 16;
constexpr std::size_t kCountAt = 17;       // entries in the sorted table
constexpr std::size_t kFreeCountAt = 18;
constexpr std::size_t kFreeListAt = 19;    // first free slot, -1 for none
constexpr std::size_t kRootParentAt = 20;  // root: the parent directory's inode
constexpr std::size_t kTableSlotAt = 21;   // page: the slot the sorted table begins in
constexpr std::size_t kRootTableAt = 24;   // root: the sorted table itself
constexpr int kRootTableSize = 8;
constexpr std::size_t kPageSelfAt = 24;    // page: its own extent descriptor

// A leaf entry's head slot; an internal entry begins with its child's extent descriptor.
constexpr std::size_t kEntryInodeAt = 0;
constexpr std::size_t kEntryNextAt = 4;    // the first continuation slot, -1 for none
constexpr std::size_t kEntryLengthAt = 5;  // the name's characters
constexpr std::size_t kEntryNameAt = 6;
constexpr std::size_t kFreedInodeHighAt = 2;  // a freed head: what the free list left of the inode
constexpr std::size_t kLegacyHeadCharacters = 13;
constexpr std::size_t kIndexedHeadCharacters = 11;
// A continuation slot, and a slot on the free list (its link in the same byte).
constexpr std::size_t kContinuationNextAt = 0;
constexpr std::size_t kContinuationNameAt = 2;
constexpr std::size_t kContinuationCharacters = 15;

inline std::size_t SlotOffset(int slot) { return static_cast<std::size_t>(slot) * kSlotSize; }
inline std::size_t HeadCharacters(LeafLayout layout) {
    return layout == LeafLayout::Legacy ? kLegacyHeadCharacters : kIndexedHeadCharacters;
}

// Slot 0 decoded; the root's and the page's own fields are left 0 in the other kind.
struct Header {
    std::uint8_t flag = 0;
    std::uint8_t count = 0;
    std::int8_t freeCount = 0;
    std::int8_t freeList = -1;
    std::uint32_t parent = 0;                    // root
    std::uint8_t rootTable[kRootTableSize] = {};  // root: slot numbers in name order
    std::uint64_t nextSibling = 0;               // page
    std::uint8_t tableSlot = 0;                  // page
    Extent self;                                 // page: where it lies
    bool leaf() const { return (flag & kLeaf) != 0; }
};

// The fields a root and a page share.
inline std::optional<Header> DecodeCommonHeader(const platform::ByteView& bytes) {
    auto flag = bytes.u8(kFlagAt);
    auto count = bytes.u8(kCountAt);
    auto freeCount = bytes.u8(kFreeCountAt);
    auto freeList = bytes.u8(kFreeListAt);
    if (!flag || !count || !freeCount || !freeList) return std::nullopt;
    Header header;
    header.flag = *flag;
    header.count = *count;
    header.freeCount = static_cast<std::int8_t>(*freeCount);
    header.freeList = static_cast<std::int8_t>(*freeList);
    return header;
}

// The header of a root or a page from (at least) its first slot; nothing when the bytes
// are shorter. Inline: the log's names decode one for every image of a node.
inline std::optional<Header> DecodeRootHeader(const platform::ByteView& bytes) {
    auto header = DecodeCommonHeader(bytes);
    auto parent = bytes.u32(kRootParentAt);
    auto table = bytes.sub(kRootTableAt, kRootTableSize);
    if (!header || !parent || !table) return std::nullopt;
    header->parent = *parent;
    std::copy(table->data(), table->data() + kRootTableSize, header->rootTable);
    return header;
}

inline std::optional<Header> DecodePageHeader(const platform::ByteView& bytes) {
    auto header = DecodeCommonHeader(bytes);
    auto next = bytes.u64(kNextSiblingAt);
    auto tableSlot = bytes.u8(kTableSlotAt);
    auto self = DecodeExtent(bytes, kPageSelfAt);
    if (!header || !next || !tableSlot || !self) return std::nullopt;
    header->nextSibling = *next;
    header->tableSlot = *tableSlot;
    header->self = *self;
    return header;
}

// How a name chain ended: `whole` when every character of the name was there, and the
// slots it went through, the head's included.
struct ChainEnd {
    bool whole = false;
    SlotSet slots;
};

// Walks the name of the leaf entry whose head slot is `head` (in use or freed: both keep
// the chain link, the length and the characters): hands `part` each piece in order, the
// head's first, as (the slot's bytes, where its characters begin, how many of them belong
// to the name); `part` answers false to end the walk. The chain is followed only through
// slots 1 .. slotCount - 1 that `slotAt` gives (the 32 bytes of a slot, nothing for one
// not there), never twice through one, and never beyond the name length.
template <typename SlotAt, typename Part>
ChainEnd WalkNameChain(const SlotAt& slotAt, int head, int slotCount, LeafLayout layout, Part part) {
    ChainEnd end;
    if (head < 1 || head >= slotCount || slotCount > kPageSlots) return end;
    std::optional<platform::ByteView> slot = slotAt(head);
    if (!slot) return end;
    const std::size_t length = *slot->u8(kEntryLengthAt);
    std::size_t count = std::min(length, HeadCharacters(layout));
    int next = static_cast<std::int8_t>(*slot->u8(kEntryNextAt));
    end.slots.set(static_cast<std::size_t>(head));
    if (!part(*slot, kEntryNameAt, count)) return end;
    for (std::size_t taken = count; taken < length; taken += count) {
        if (next < 1 || next >= slotCount || end.slots.test(static_cast<std::size_t>(next))) return end;
        end.slots.set(static_cast<std::size_t>(next));
        slot = slotAt(next);
        if (!slot) return end;
        count = std::min(length - taken, kContinuationCharacters);
        if (!part(*slot, kContinuationNameAt, count)) return end;
        next = static_cast<std::int8_t>(*slot->u8(kContinuationNextAt));
    }
    end.whole = true;
    return end;
}

}  // namespace dtree

class DtreeNode {
public:
    // The 288-byte root in the inode, or a 4096-byte page.
    static std::optional<DtreeNode> OpenRoot(const platform::ByteView& bytes);
    static std::optional<DtreeNode> OpenPage(const platform::ByteView& bytes);

    bool leaf() const { return (flag_ & dtree::kLeaf) != 0; }
    int slotCount() const { return static_cast<int>(bytes_.size() / dtree::kSlotSize); }
    // Entries of the sorted table that lie inside the node.
    int entryCount() const { return tableSize_; }
    // Slot number of the i-th entry in name order, or nothing when it is not a slot of
    // this node.
    std::optional<int> entrySlot(int i) const;
    std::uint64_t nextSibling() const { return next_; }
    std::uint32_t parent() const { return parent_; }
    // The first slot of the free list, -1 for none.
    int freeList() const { return freeList_; }
    const platform::ByteView& bytes() const { return bytes_; }
    // The 32 bytes of slot 1 .. slotCount() - 1; nothing for any other number.
    std::optional<platform::ByteView> slot(int slot) const;

    // Child page of the internal entry whose first slot is `slot`.
    std::optional<Extent> childOf(int slot) const;

private:
    platform::ByteView bytes_;
    std::uint8_t flag_ = 0;
    // The sorted table, read where it lies in `bytes_` (a page's walk opens every leaf).
    std::size_t tableAt_ = 0;
    int tableSize_ = 0;
    std::uint64_t next_ = 0;
    std::uint32_t parent_ = 0;
    int freeList_ = -1;
};

struct DirectoryEntry {
    std::uint32_t inode = 0;
    std::vector<std::uint16_t> name;  // UCS-2, ends with a 0
};

// The leaf entry whose first slot is `slot`: its inode number and its name, collected
// from the head slot and the continuation chain (dtree::WalkNameChain). A 0 ends a
// slot's part of the name; a chain that ends early leaves the rest of the name 0.
std::optional<DirectoryEntry> AssembleName(const DtreeNode& node, int slot, LeafLayout layout);

}  // namespace jfs
