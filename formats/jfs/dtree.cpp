/*
 * Opens a directory node from raw bytes, either the root or a page, and reads the entries in it.
 * Opening bounds the sorted table; entrySlot then turns a position in name order into a slot
 * number, which goes to childOf on an internal node or to AssembleName on a leaf. Both check that
 * number again, so it need not come from the table.
 */
#include "dtree.h"

#include <algorithm>

#include "superblock.h"

namespace jfs {
namespace {

constexpr int kRootTableAt = 24;
constexpr int kRootTableSize = 8;
constexpr int kContinuationCharacters = 15;

// Copies up to `count` characters from `at`, a 0 ending the part early.
void TakeCharacters(const platform::ByteView& bytes, std::size_t at, std::size_t count,
                    std::vector<std::uint16_t>& name) {
    bool ended = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t c = bytes.u16(at + 2 * i).value_or(0);
        if (c == 0) ended = true;
        // Zeros are pushed rather than skipped, so each call adds exactly `count` characters and
        // AssembleName can measure its progress by the name's size.
        name.push_back(ended ? 0 : c);
    }
}

}  // namespace

LeafLayout LeafLayoutOf(std::uint32_t superblockFlags) {
    return (superblockFlags & Superblock::kDirectoryIndex) != 0 ? LeafLayout::Indexed : LeafLayout::Legacy;
}

std::optional<DtreeNode> DtreeNode::OpenRoot(const platform::ByteView& bytes) {
    auto flag = bytes.u8(16);
    auto count = bytes.u8(17);
    auto parent = bytes.u32(20);
    auto table = bytes.sub(kRootTableAt, kRootTableSize);
    if (!flag || !count || !parent || !table) return std::nullopt;
    DtreeNode node;
    node.bytes_ = bytes;
    node.flag_ = *flag;
    node.parent_ = *parent;
    // The root's table has room for 8 one-byte slot numbers, so a larger stored count is cut to 8.
    int entries = *count < kRootTableSize ? *count : kRootTableSize;
    node.table_.assign(table->data(), table->data() + entries);
    return node;
}

std::optional<DtreeNode> DtreeNode::OpenPage(const platform::ByteView& bytes) {
    auto next = bytes.u64(0);
    auto flag = bytes.u8(16);
    auto count = bytes.u8(17);
    auto tableSlot = bytes.u8(21);
    if (!next || !flag || !count || !tableSlot || bytes.size() < kPageSize) return std::nullopt;
    DtreeNode node;
    node.bytes_ = bytes;
    node.flag_ = *flag;
    node.next_ = *next;
    // A table that would run off the page is cut where the page ends.
    std::size_t at = std::size_t{*tableSlot} * kSlotSize;
    std::size_t entries = *count;
    // Tested first, or the subtraction below would wrap. A table at slot 127 starts at byte 4064
    // and keeps at most 32 entries.
    if (at >= bytes.size()) entries = 0;
    else if (entries > bytes.size() - at) entries = bytes.size() - at;
    node.table_.assign(bytes.data() + at, bytes.data() + at + entries);
    return node;
}

std::optional<int> DtreeNode::entrySlot(int i) const {
    if (i < 0 || i >= entryCount()) return std::nullopt;
    // Read as signed, a byte of 128 or more turns negative and fails the range check, as does 0,
    // the header slot.
    int slot = static_cast<std::int8_t>(table_[static_cast<std::size_t>(i)]);
    if (slot < 1 || slot >= slotCount()) return std::nullopt;
    return slot;
}

std::optional<Extent> DtreeNode::childOf(int slot) const {
    if (slot < 1 || slot >= slotCount()) return std::nullopt;
    // The extent lies in the slot's first 8 bytes, where a leaf entry has its inode number, so
    // check leaf() before calling.
    return DecodeExtent(bytes_, static_cast<std::size_t>(slot) * kSlotSize);
}

std::optional<DirectoryEntry> AssembleName(const DtreeNode& node, int slot, LeafLayout layout) {
    if (slot < 1 || slot >= node.slotCount()) return std::nullopt;
    const platform::ByteView& bytes = node.bytes();
    std::size_t at = static_cast<std::size_t>(slot) * DtreeNode::kSlotSize;
    DirectoryEntry entry;
    entry.inode = *bytes.u32(at);
    int next = static_cast<std::int8_t>(*bytes.u8(at + 4));
    std::size_t length = *bytes.u8(at + 5);
    std::size_t headCharacters = layout == LeafLayout::Legacy ? 13 : 11;

    entry.name.reserve(length + 1);
    TakeCharacters(bytes, at + 6, std::min(length, headCharacters), entry.name);
    std::vector<bool> visited(static_cast<std::size_t>(node.slotCount()), false);
    visited[static_cast<std::size_t>(slot)] = true;
    // A 30-character name in the indexed layout takes 11 characters from the head slot, 15 from
    // the first continuation and 4 from the second. A negative link ends the chain.
    while (next >= 0 && entry.name.size() < length) {
        if (next < 1 || next >= node.slotCount() || visited[static_cast<std::size_t>(next)]) break;
        visited[static_cast<std::size_t>(next)] = true;
        std::size_t continuation = static_cast<std::size_t>(next) * DtreeNode::kSlotSize;
        TakeCharacters(bytes, continuation + 2,
                       std::min(length - entry.name.size(), std::size_t{kContinuationCharacters}), entry.name);
        next = static_cast<std::int8_t>(*bytes.u8(continuation));
    }
    entry.name.resize(length, 0);  // a chain that ended early leaves the rest empty
    entry.name.push_back(0);
    return entry;
}

}  // namespace jfs
