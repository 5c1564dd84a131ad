// The JFS metadata the targets patch: superblocks, aggregate inode table, inode map,
// inode extents, and the dtree and xtree pages below the inodes' roots.
#pragma once

#include <cstdint>
#include <vector>

#include "dtree.h"
#include "fuzz_support.h"
#include "inode.h"
#include "jfs_reader.h"
#include "layout.h"
#include "volume_access.h"
#include "xtree.h"

namespace fuzzing {

// Windows over every structure the reader walks on the pristine volume.
inline void FindJfsWindows(PatchedVolume& v) {
    v.addWindow(jfs::kPrimarySuperblockAt, 512);
    v.addWindow(jfs::kAggregateInodeTableAt, 0x4000);
    v.addWindow(jfs::kSecondarySuperblockAt, 512);
    VolumeContext* context = v.fresh();
    // A volume that does not open keeps just the three fixed windows above.
    if (jfs::Open(context, {false, false}) != 0) return;
    std::uint64_t iag = 0;
    if (jfs::LocateIag(context, 0, iag) == 0) v.addWindow(iag, jfs::kPageSize);
    std::vector<std::uint8_t> image(jfs::kInodeSize), page(jfs::kPageSize);
    // One window covers a whole inode extent, so n steps from extent to extent; a number that
    // cannot be located adds none.
    for (std::uint32_t n = 0; n < 512; n += jfs::kInodesPerExtent) {
        std::uint64_t at = 0;
        if (jfs::LocateInode(context, n, at) == 0) v.addWindow(at, jfs::kInodesPerExtent * jfs::kInodeSize);
    }
    for (std::uint32_t n = 2; n < 512; ++n) {
        if (jfs::ReadInode(context, n, image.data()) != 0) continue;
        platform::ByteView root = jfs::TreeRootOf(platform::ByteView(image.data(), image.size()));
        auto dinode = jfs::DecodeDinode(platform::ByteView(image.data(), image.size()));
        if (dinode->isDirectory()) {
            auto node = jfs::DtreeNode::OpenRoot(root);
            // A leaf root keeps its entries inside the inode, which the extent windows take in; an
            // internal root leads to pages of its own. At most four children are taken, and their
            // own children are not followed.
            if (node && !node->leaf())
                for (int i = 0; i < node->entryCount() && i < 4; ++i)
                    if (auto slot = node->entrySlot(i))
                        if (auto child = node->childOf(*slot)) v.addWindow(child->address << 12, jfs::kPageSize);
        } else if (auto node = jfs::XtreeNode::Open(root); node && node->internal()) {
            // The header fills the first two xad slots, so entries start at 2, and i < 6 again
            // allows four. Addresses count 4 KiB blocks: block 10 shifted by 12 is byte 40960.
            for (int i = 2; i < node->end() && i < 6; ++i)
                if (auto xad = node->entry(i)) v.addWindow(xad->address << 12, jfs::kPageSize);
        }
    }
}

}  // namespace fuzzing
