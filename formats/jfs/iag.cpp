/*
 * Goes from an inode number to its byte address in steps: IagKey locates the IAG page,
 * InodeExtentOf picks the extent from that page, and InodeAddress finds the inode inside it.
 */
#include "iag.h"

namespace jfs {

std::optional<std::uint64_t> IagKey(std::uint32_t iag, int l2BlockSize) {
    // Above 12 the shift count would be negative. With 1024-byte blocks a page spans 4, so IAG 2
    // has key 12.
    if (l2BlockSize < 0 || l2BlockSize > 12) return std::nullopt;
    return (std::uint64_t{iag} + 1) << (12 - l2BlockSize);
}

std::optional<Extent> InodeExtentAt(const platform::ByteView& iagPage, std::uint32_t index) {
    if (index >= kExtentsPerIag) return std::nullopt;
    return DecodeExtent(iagPage, Iag::kInodeExtentsAt + Iag::kExtentDescriptorSize * index);
}

std::optional<Extent> InodeExtentOf(const platform::ByteView& iagPage, std::uint32_t inode) {
    // Inode 4200 is number 104 of its group, which falls in extent 3.
    return InodeExtentAt(iagPage, (inode % kInodesPerIag) / kInodesPerExtent);
}

std::optional<std::uint64_t> InodeAddress(const Extent& extent, std::uint32_t inode, int l2BlockSize) {
    if (l2BlockSize < 0 || l2BlockSize > 16 || extent.address > (UINT64_MAX >> l2BlockSize)) return std::nullopt;
    std::uint64_t base = extent.address << l2BlockSize;
    if (base > UINT64_MAX - kPageSize) return std::nullopt;
    return base + std::uint64_t{kInodeSize} * (inode % kInodesPerExtent);
}

}  // namespace jfs
