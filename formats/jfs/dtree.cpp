#include "dtree.h"

#include "superblock.h"

namespace jfs {

LeafLayout LeafLayoutOf(std::uint32_t superblockFlags) {
    return (superblockFlags & Superblock::kDirectoryIndex) != 0 ? LeafLayout::Indexed : LeafLayout::Legacy;
}

namespace {

// Copies `count` characters from `at`, a 0 ending the part early.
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

std::optional<DtreeNode> DtreeNode::OpenRoot(const platform::ByteView& bytes) {
    auto header = dtree::DecodeRootHeader(bytes);
    if (!header) return std::nullopt;
    DtreeNode node;
    node.bytes_ = bytes;
    node.flag_ = header->flag;
    node.parent_ = header->parent;
    node.freeList_ = header->freeList;
    node.tableAt_ = dtree::kRootTableAt;
    node.tableSize_ = std::min<int>(header->count, dtree::kRootTableSize);
    return node;
}

std::optional<DtreeNode> DtreeNode::OpenPage(const platform::ByteView& bytes) {
    auto header = dtree::DecodePageHeader(bytes);
    if (!header || bytes.size() < kPageSize) return std::nullopt;
    DtreeNode node;
    node.bytes_ = bytes;
    node.flag_ = header->flag;
    node.next_ = header->nextSibling;
    node.freeList_ = header->freeList;
    // A table that would run off the page is cut where the page ends.
    std::size_t at = dtree::SlotOffset(header->tableSlot);
    std::size_t entries = header->count;
    if (at >= bytes.size()) entries = 0;
    else if (entries > bytes.size() - at) entries = bytes.size() - at;
    node.tableAt_ = at;
    node.tableSize_ = static_cast<int>(entries);
    return node;
}

std::optional<int> DtreeNode::entrySlot(int i) const {
    if (i < 0 || i >= entryCount()) return std::nullopt;
    int slot = static_cast<std::int8_t>(bytes_.u8(tableAt_ + static_cast<std::size_t>(i)).value_or(0));
    if (slot < 1 || slot >= slotCount()) return std::nullopt;
    return slot;
}

std::optional<platform::ByteView> DtreeNode::slot(int slot) const {
    if (slot < 1 || slot >= slotCount()) return std::nullopt;
    return bytes_.sub(dtree::SlotOffset(slot), dtree::kSlotSize);
}

std::optional<Extent> DtreeNode::childOf(int slot) const {
    if (slot < 1 || slot >= slotCount()) return std::nullopt;
    return DecodeExtent(bytes_, dtree::SlotOffset(slot));
}

std::optional<DirectoryEntry> AssembleName(const DtreeNode& node, int slot, LeafLayout layout) {
    auto head = node.slot(slot);
    if (!head) return std::nullopt;
    DirectoryEntry entry;
    entry.inode = *head->u32(dtree::kEntryInodeAt);
    const std::size_t length = *head->u8(dtree::kEntryLengthAt);
    entry.name.reserve(length + 1);
    dtree::WalkNameChain([&node](int s) { return node.slot(s); }, slot, node.slotCount(), layout,
                         [&entry](const platform::ByteView& bytes, std::size_t at, std::size_t count) {
                             TakeCharacters(bytes, at, count, entry.name);
                             return true;
                         });
    entry.name.resize(length, 0);  // a chain that ended early leaves the rest empty
    entry.name.push_back(0);
    return entry;
}

}  // namespace jfs
