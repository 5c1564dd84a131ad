// The JFS dinode (512 bytes): the fields the readers use, and where its tree root and
// inline extended attributes lie.
#pragma once

#include <cstdint>
#include <optional>

#include "layout.h"

namespace jfs {

struct Dinode {
    static constexpr std::size_t kTreeRootAt = 224;
    static constexpr std::size_t kTreeRootSize = 288;
    static constexpr std::size_t kInlineEaAt = 384;
    static constexpr std::size_t kInlineEaSize = 128;
    static constexpr std::uint32_t kTypeMask = 0xF000;
    static constexpr std::uint32_t kDirectory = 0x4000;
    static constexpr std::uint32_t kLongNameAttribute = 0x40;
    static constexpr std::uint32_t kSymbolicLink = 0xA000;
    // A link whose target (with its ending zero) fits is kept in the inode itself: from
    // past the tree root's header on, over the inline extended attributes when long.
    static constexpr std::size_t kFastLinkAt = 256;
    static constexpr std::size_t kFastLinkRoom = 256;

    std::uint32_t fileset = 0;
    std::uint32_t number = 0;
    std::uint64_t size = 0;
    std::uint32_t linkCount = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t mode = 0;
    std::uint32_t accessTime = 0;      // seconds since 1970
    std::uint32_t changeTime = 0;
    std::uint32_t modifyTime = 0;
    std::uint32_t createTime = 0;
    std::uint32_t accessNanoseconds = 0;  // within those seconds
    std::uint32_t changeNanoseconds = 0;
    std::uint32_t modifyNanoseconds = 0;
    std::uint32_t createNanoseconds = 0;
    DataDescriptor acl;
    DataDescriptor ea;
    std::uint32_t parent = 0;          // directories: the parent's inode number

    bool isDirectory() const { return (mode & kTypeMask) == kDirectory; }
    bool isSymbolicLink() const { return (mode & kTypeMask) == kSymbolicLink; }
    // Its target in the inode, not in blocks of its own (the size leaves room for the zero).
    bool isFastSymbolicLink() const { return isSymbolicLink() && size < kFastLinkRoom; }
    // OS/2 attribute byte (read-only, hidden, system, directory, archived).
    std::uint32_t os2Attributes() const { return (mode >> 25) & ~kLongNameAttribute & 0x7F; }
};

// Decodes a 512-byte inode image; nothing when fewer bytes are given.
std::optional<Dinode> DecodeDinode(const platform::ByteView& bytes);

// The 288-byte tree root (xtree of a file, dtree of a directory) of an inode image.
platform::ByteView TreeRootOf(const platform::ByteView& inode);

}  // namespace jfs
