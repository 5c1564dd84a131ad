// The directory tree (dtree): a root of 9 slots in the inode, or pages of 128 slots.
// Slots are 32 bytes; slot 0 is the header. Leaf entries come in two layouts, told
// apart by the superblock: the legacy head slot holds 13 name characters, the indexed
// one 11 characters followed by a 32-bit index.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layout.h"

namespace jfs {

enum class LeafLayout { Legacy, Indexed };

LeafLayout LeafLayoutOf(std::uint32_t superblockFlags);

class DtreeNode {
public:
    static constexpr int kSlotSize = 32;
    static constexpr std::uint8_t kLeaf = 0x02;

    // The 288-byte root in the inode, or a 4096-byte page.
    static std::optional<DtreeNode> OpenRoot(const platform::ByteView& bytes);
    static std::optional<DtreeNode> OpenPage(const platform::ByteView& bytes);

    bool leaf() const { return (flag_ & kLeaf) != 0; }
    int slotCount() const { return static_cast<int>(bytes_.size() / kSlotSize); }
    // Entries of the sorted table that lie inside the node.
    int entryCount() const { return static_cast<int>(table_.size()); }
    // Slot number of the i-th entry in name order, or nothing when it is not a slot of
    // this node.
    std::optional<int> entrySlot(int i) const;
    std::uint64_t nextSibling() const { return next_; }
    std::uint32_t parent() const { return parent_; }
    const platform::ByteView& bytes() const { return bytes_; }

    // Child page of the internal entry whose first slot is `slot`.
    std::optional<Extent> childOf(int slot) const;

private:
    platform::ByteView bytes_;
    std::uint8_t flag_ = 0;
    std::vector<std::uint8_t> table_;
    std::uint64_t next_ = 0;
    std::uint32_t parent_ = 0;
};

struct DirectoryEntry {
    std::uint32_t inode = 0;
    std::vector<std::uint16_t> name;  // UCS-2, ends with a 0
};

// The leaf entry whose first slot is `slot`: its inode number and its name, collected
// from the head slot and the continuation chain. The chain is followed only through
// slots of this node, never twice through one slot, and never beyond the name length.
std::optional<DirectoryEntry> AssembleName(const DtreeNode& node, int slot, LeafLayout layout);

}  // namespace jfs
