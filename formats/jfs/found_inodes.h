// Inodes the inode map no longer describes. When every inode of an inode extent is
// freed, the volume releases the extent from its IAG and its blocks from the block map,
// but rewrites neither the dinodes nor the directory pages there. The free-space scan
// reads only blocks the block map marks free and takes a 512-byte slot as an inode only
// when it passes every rule of PlausibleFreedInode: a wrong file is worse than none.
// The trees of the deleted folders found then name their children.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "block_map.h"
#include "deleted_names.h"
#include "dtree.h"
#include "layout.h"

namespace jfs {

// What a freed inode must agree with.
struct FreedInodeRules {
    std::uint32_t fileset = kFilesetInode;
    std::uint32_t stamp = 0;         // the stamp every inode of the fileset carries (the root's)
    int l2BlockSize = 12;
    std::uint32_t now = 0;           // seconds since 1970: no inode was made after it
    std::uint64_t inodeLimit = 0;    // no inode number of the map's groups reaches it
};

// The named check for a slot at byte `at` of free space: an inode of the fileset with the
// stamp of its inodes, sitting where its own extent address says (the inline log holds
// copies of dinodes elsewhere), its whole extent free; a file or a directory made before
// it last changed and not after `now`, with a link count the volume allows; a file's
// extent tree one whose entries lie in order on free blocks of the volume and within its
// size, down through its pages (read through `readPage`, each where its own descriptor
// says), a directory's tree a root whose table and free list fit its slots, with a
// parent below the inode limit; attribute descriptors of a known kind, an
// extended-attribute extent on free blocks.
bool PlausibleFreedInode(const platform::ByteView& image, std::uint64_t at, const FreedInodeRules& rules,
                         BlockMap& map, const PageReader& readPage);

struct FreeSpaceSource {
    FreedInodeRules rules;
    // Reads `count` blocks from `block` on: 0, or the read's code.
    std::function<std::uint32_t(std::uint64_t block, std::uint32_t count, std::uint8_t* into)> readBlocks;
    // Whether the inode map describes the extent of an inode: such an inode is the map's.
    std::function<bool(std::uint32_t inode)> mapHolds;
    // Told the blocks read so far after each read; false stops the scan.
    std::function<bool(std::uint64_t blocksRead)> keepGoing;
};

// The found inodes' byte addresses by number. An inode number met at two places is
// dropped: which one is the file cannot be told.
using FreedInodes = std::map<std::uint32_t, std::uint64_t>;

// Reads the free runs of `runs` in reads of at most 1 MiB; `map` answers the rules'
// questions (a map of its own, as the runs' map keeps its place). False when stopped.
// A run that cannot be read is passed over.
bool ScanFreeSpace(const FreeSpaceSource& source, BlockMap& runs, BlockMap& map, FreedInodes& found);

// A name a deleted folder's own tree gives a child.
struct TreeName {
    DeletedName name;
    std::uint32_t folderModified = 0;  // the folder's modification time
};

struct FolderImage {
    std::uint32_t inode = 0;
    std::vector<std::uint8_t> image;  // 512 bytes
};

// The names the trees of deleted folders give, by child inode; pages are read through
// `readFreePage`, which gives only free ones. An inode two trees name gets no name.
std::map<std::uint32_t, TreeName> NamesFromFolderTrees(const std::vector<FolderImage>& folders, LeafLayout layout,
                                                       const PageReader& readFreePage);

// Whether a tree's name stands for the child whose image is given: the child was made
// before its folder last changed (a later inode of that number is another file), and a
// child folder names the folder as its parent.
bool TreeNameFits(const TreeName& name, const platform::ByteView& childImage);

// The path of folder `directory` (as FolderPath gives it): each folder named by a deleted
// folder's tree where that name fits, a folder found in free space by the names pass's
// name where that fits, and the rest as FolderPath names it. `source.readInode` must
// reach the found inodes too. Nothing when a step is unknown.
std::optional<Name> FoundFolderPath(std::uint32_t directory, const std::map<std::uint32_t, TreeName>& treeNames,
                                    const FreedInodes& freed, const std::map<std::uint32_t, DeletedName>& passNames,
                                    const NamesSource& source);

}  // namespace jfs
