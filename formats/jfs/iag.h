// The inode allocation group (IAG): page i + 1 of the fileset inode map (page 0 is the
// map's control page) describes inodes 4096 i .. 4096 i + 4095. Its inode extent array
// holds one extent descriptor per 32 inodes; an extent of length 0 holds no inodes.
#pragma once

#include <cstdint>
#include <optional>

#include "layout.h"

namespace jfs {

struct Iag {
    static constexpr std::size_t kInodeExtentsAt = 3072;
    static constexpr std::size_t kExtentDescriptorSize = 8;
};

inline std::uint32_t IagNumberOf(std::uint32_t inode) { return inode / kInodesPerIag; }

// The logical block of IAG page `iag` in the inode map's xtree; nothing for a block size
// the format does not know.
std::optional<std::uint64_t> IagKey(std::uint32_t iag, int l2BlockSize);

// Entry `index` (0 .. 127) of an IAG page's inode extent array.
std::optional<Extent> InodeExtentAt(const platform::ByteView& iagPage, std::uint32_t index);

// The inode extent that holds `inode`, from the IAG page of its group.
std::optional<Extent> InodeExtentOf(const platform::ByteView& iagPage, std::uint32_t inode);

// Byte address of `inode` inside its extent; nothing when it does not fit 64 bits.
std::optional<std::uint64_t> InodeAddress(const Extent& extent, std::uint32_t inode, int l2BlockSize);

}  // namespace jfs
