// The extent tree (xtree) of a file: a root of 18 slots in the inode, or pages of 256
// slots. Slots are 16 bytes; slots 0 and 1 are the header, entries start at slot 2.
#pragma once

#include <cstdint>
#include <optional>

#include "layout.h"

namespace jfs {

// An extent's logical offset is 40 bits: no file reaches past block 2^40, whatever the
// block size, so a larger size is damage.
constexpr std::uint64_t kMostFileBlocks = std::uint64_t{1} << 40;
inline bool SizeFitsXtree(std::uint64_t size, int l2BlockSize) {
    return l2BlockSize >= 0 && l2BlockSize <= 16 && size <= (kMostFileBlocks << l2BlockSize);
}

struct Xad {
    std::uint8_t flag = 0;
    std::uint64_t offset = 0;   // logical block in the file
    std::uint32_t length = 0;   // blocks
    std::uint64_t address = 0;  // aggregate block (leaf) or child page (internal)
};

class XtreeNode {
public:
    static constexpr std::uint8_t kRoot = 0x01;
    static constexpr std::uint8_t kLeaf = 0x02;
    static constexpr std::uint8_t kInternal = 0x04;
    static constexpr int kFirstEntry = 2;
    static constexpr int kSlotSize = 16;
    static constexpr int kPageSlots = 256;

    // A root (288 bytes) or page (4096 bytes); nothing when the header does not fit.
    static std::optional<XtreeNode> Open(const platform::ByteView& bytes);

    std::uint8_t flag() const { return flag_; }
    bool leaf() const { return (flag_ & kLeaf) != 0; }
    bool internal() const { return (flag_ & kInternal) != 0; }
    // As stored; may lie beyond the slots of the node on a damaged volume.
    int nextIndex() const { return nextIndex_; }
    int slotCount() const { return static_cast<int>(bytes_.size() / kSlotSize); }
    // The slots 2 .. end()-1 that are entries and lie inside the node.
    int end() const;
    // Entry `index` (kFirstEntry <= index < slotCount()).
    std::optional<Xad> entry(int index) const;

private:
    platform::ByteView bytes_;
    std::uint8_t flag_ = 0;
    int nextIndex_ = 0;
};

}  // namespace jfs
