/*
 * Decodes the fixed-offset fields of an inode image and cuts out its tree root.
 */
#include "inode.h"

namespace jfs {

std::optional<Dinode> DecodeDinode(const platform::ByteView& bytes) {
    // This one check covers every dereference below: the furthest read, the parent at 224 + 20,
    // ends at byte 248 of 512.
    if (!bytes.contains(0, kInodeSize)) return std::nullopt;
    Dinode d;
    d.fileset = *bytes.u32(4);
    d.number = *bytes.u32(8);
    d.size = *bytes.u64(24);
    d.linkCount = *bytes.u32(40);
    d.uid = *bytes.u32(44);
    d.gid = *bytes.u32(48);
    d.mode = *bytes.u32(52);
    d.accessTime = *bytes.u32(56);
    d.accessNanoseconds = *bytes.u32(60);
    d.changeTime = *bytes.u32(64);
    d.changeNanoseconds = *bytes.u32(68);
    d.modifyTime = *bytes.u32(72);
    d.modifyNanoseconds = *bytes.u32(76);
    d.createTime = *bytes.u32(80);
    d.createNanoseconds = *bytes.u32(84);
    d.acl = *DecodeDataDescriptor(bytes, 88);
    d.ea = *DecodeDataDescriptor(bytes, 104);
    d.parent = *bytes.u32(Dinode::kTreeRootAt + 20);
    return d;
}

platform::ByteView TreeRootOf(const platform::ByteView& inode) {
    // 224 + 288 = 512, so the root runs to the inode's end; a shorter image gives a default view.
    return inode.sub(Dinode::kTreeRootAt, Dinode::kTreeRootSize).value_or(platform::ByteView());
}

}  // namespace jfs
