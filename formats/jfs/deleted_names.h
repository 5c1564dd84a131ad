// Names of deleted files, from what the volume still holds of their directory entries.
// A removed entry stays on its directory node's free list with its name length and
// characters, but the first two bytes of its inode number are overwritten; the inline
// log keeps images of directory nodes as they were after earlier changes, whole entries
// included. A name is taken only when both agree: the latest log record naming the inode
// names it, the inode is deleted, and the directory still holds a freed entry with that
// name and the inode number's upper half. The log gives a name two ways: an image that shows the entry in
// use (listed in the image's own sorted table), and the unlink itself, one transaction
// that frees one entry and the allocation of one inode; the latest of them counts.
// A wrong name is worse than none.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "dtree.h"
#include "inline_log.h"
#include "tree_walks.h"

namespace jfs {

using Name = std::vector<std::uint16_t>;  // UCS-2, without an ending 0

// A freed entry still on a node's free list: its name and the upper half of its inode number.
struct FreedEntry {
    Name name;
    std::uint16_t inodeHigh = 0;
};
std::vector<FreedEntry> FreedEntries(const DtreeNode& node, LeafLayout layout);

struct DeletedName {
    std::uint32_t directory = 0;
    Name name;
};

// What the names pass reads. Every callback answers false (or a code) for what it cannot read.
struct NamesSource {
    LeafLayout layout = LeafLayout::Indexed;
    std::uint32_t logPages = 0;  // 0: the volume has no inline log to read
    LogPageReader readLogPage;
    PageReader readBlock;
    std::function<bool(std::uint32_t inode, std::uint8_t* image)> readInode;  // 512 bytes
};

// The names pass: reads the log and each directory named by a candidate once. What it
// gives still wants the inode's own word, where the inode is read anyway (the scan reads
// every inode; reading them here too would double its cost): a name stands for an inode
// only when the caller's rule reports that inode deleted and NameFitsInode holds.
std::map<std::uint32_t, DeletedName> CollectDeletedNames(const NamesSource& source);

// A deleted directory names its parent itself: the name must come from that parent.
bool NameFitsInode(const DeletedName& name, const platform::ByteView& inodeImage);

// The path of the folder `directory` (components joined by '/', beginning with '/'),
// through the live tree and the deleted names; nothing when a step is unknown.
std::optional<Name> FolderPath(std::uint32_t directory, const std::map<std::uint32_t, DeletedName>& names,
                               const NamesSource& source);

}  // namespace jfs
