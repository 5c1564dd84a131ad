/*
 * Opens an xtree node over the caller's bytes and decodes its entries, keeping the stored entry
 * count apart from the bounds that protect access.
 */
#include "xtree.h"

#include <algorithm>

namespace jfs {

std::optional<XtreeNode> XtreeNode::Open(const platform::ByteView& bytes) {
    auto flag = bytes.u8(16);
    auto next = bytes.u16(18);
    if (!flag || !next || bytes.size() < 2 * kSlotSize) return std::nullopt;
    XtreeNode node;
    node.bytes_ = bytes;
    node.flag_ = *flag;
    node.nextIndex_ = static_cast<std::int16_t>(*next);
    return node;
}

// Open demands two slots, so the upper bound is never below kFirstEntry, as clamp requires; a
// stored next index of 0xFFFF becomes -1 and yields 2, an empty range.
int XtreeNode::end() const { return std::clamp(nextIndex_, kFirstEntry, slotCount()); }

std::optional<Xad> XtreeNode::entry(int index) const {
    if (index < kFirstEntry || index >= slotCount()) return std::nullopt;
    std::size_t at = static_cast<std::size_t>(index) * kSlotSize;
    auto flag = bytes_.u8(at);
    auto offset = Address40(bytes_, at + 3, at + 4);
    // The top byte of this word belongs to the address, hence the mask below.
    auto length = bytes_.u32(at + 8);
    auto address = Address40(bytes_, at + 11, at + 12);
    if (!flag || !offset || !length || !address) return std::nullopt;
    return Xad{*flag, *offset, *length & 0xFFFFFF, *address};
}

}  // namespace jfs
