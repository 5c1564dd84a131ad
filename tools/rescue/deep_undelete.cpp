/*
 * Widens the undelete walk with what free space still holds. DeepUndelete scans the free blocks
 * for released inodes, collects removed folders both from that scan and from the inode map, and
 * reads names out of their trees. The results go into r.freedInodes and r.treeNames, which must be
 * filled before Undelete runs at the end.
 */
#include "deep_undelete.h"

#include <cstdio>
#include <ctime>

#include "block_map.h"
#include "found_inodes.h"
#include "iag.h"
#include "inode.h"
#include "inode_listings.h"
#include "rescue_access.h"

namespace rescue {
namespace {

// No inode number reaches past the IAGs the map holds.
std::uint64_t InodeLimit(Rescue& r) {
    // Counts IAGs up to the first that cannot be located; the bound taken from the volume size
    // ends the loop in any case. The limit lies one IAG above the count: 3 found give 4 *
    // kInodesPerIag.
    std::uint64_t iags = 0;
    std::uint64_t address = 0;
    while (iags < (VolumeBlocks(r) >> 2) + 1 && LocateIag(r, static_cast<std::uint32_t>(iags), address, 10000, true) == 0)
        ++iags;
    return (iags + 1) * jfs::kInodesPerIag;
}

// The deleted folders of the map (link count 0), whose trees may name what was found.
void MapFolders(Rescue& r, std::uint32_t fileset, std::uint64_t limit, std::vector<jfs::FolderImage>& folders) {
    std::vector<std::uint8_t> image;
    // Starts above the root directory, inode 2. A number that cannot be located or read is
    // skipped, not taken as the end, because later ones may still be good.
    for (std::uint32_t n = 3; n < limit; ++n) {
        std::uint64_t address = 0;
        if (LocateInodeByMap(r, n, address, 10000, true) != 0) continue;
        image.assign(jfs::kInodeSize, 0);
        if (ReadAligned(r, address, jfs::kInodeSize, image.data()) != 0) continue;
        auto d = jfs::DecodeDinode(platform::ByteView(image.data(), image.size()));
        if (d->fileset == fileset && d->linkCount == 0 && d->isDirectory()) folders.push_back({n, image});
    }
}

// The callbacks keep a reference to r, so the source must not outlive it.
jfs::FreeSpaceSource SourceFor(Rescue& r, const std::vector<std::uint8_t>& root, std::uint64_t limit) {
    const platform::ByteView view(root.data(), root.size());
    jfs::FreeSpaceSource source;
    source.rules = {jfs::DecodeDinode(view)->fileset, *view.u32(0), r.geometry.l2BlockSize,
                    static_cast<std::uint32_t>(std::time(nullptr)), limit};
    source.readBlocks = [&r](std::uint64_t block, std::uint32_t count, std::uint8_t* into) {
        // The shift turns blocks into bytes: 8 blocks with l2BlockSize 12 are 32768 bytes.
        return ReadAligned(r, BlockAt(r, block), count << r.geometry.l2BlockSize, into);
    };
    source.mapHolds = [&r](std::uint32_t inode) {
        std::uint64_t address = 0;
        return LocateInodeByMap(r, inode, address, 10000, true) == 0;
    };
    source.keepGoing = [](std::uint64_t) { return true; };
    return source;
}

}  // namespace

void DeepUndelete(Rescue& r) {
    std::vector<std::uint8_t> root;
    std::vector<std::uint8_t> mapInode(jfs::kInodeSize);
    // Without these maps the failure is counted and the ordinary undelete still runs.
    if (r.geometry.manualGeometry || ReadInode(r, jfs::kRootDirectory, root) != 0 ||
        ReadAligned(r, jfs::kBlockMapInodeAt, jfs::kInodeSize, mapInode.data()) != 0) {
        std::printf("Deep search: the inode and block maps cannot be read\n");
        ++r.failures;
        return Undelete(r);
    }
    const std::uint64_t limit = InodeLimit(r);
    jfs::BlockMap runs(mapInode.data(), r.geometry.l2BlockSize, VolumeBlocks(r), PageReaderOf(r));
    jfs::BlockMap map = runs;
    jfs::FreedInodes freed;
    jfs::ScanFreeSpace(SourceFor(r, root, limit), runs, map, freed);
    std::vector<jfs::FolderImage> folders;
    for (const auto& [inode, at] : freed) {
        std::vector<std::uint8_t> image(jfs::kInodeSize);
        // A folder that cannot be read only loses its names; its inode stays in freed.
        if (ReadAligned(r, at, jfs::kInodeSize, image.data()) == 0 &&
            jfs::DecodeDinode(platform::ByteView(image.data(), image.size()))->isDirectory())
            folders.push_back({inode, std::move(image)});
    }
    MapFolders(r, jfs::DecodeDinode(platform::ByteView(root.data(), root.size()))->fileset, limit, folders);
    // Blocks in one tree page: 1 with 4096-byte blocks, 8 with 512-byte ones.
    const std::uint64_t pageBlocks = std::uint64_t{jfs::kPageSize} >> r.geometry.l2BlockSize;
    const jfs::PageReader read = PageReaderOf(r);
    r.treeNames = jfs::NamesFromFolderTrees(folders, jfs::LeafLayoutOf(r.geometry.superblockFlags),
                                            [&](std::uint64_t block, std::uint8_t* page) {
                                                // A page is read only if all its blocks are free in
                                                // the map; otherwise it may hold another file's data
                                                // by now, and 1 is returned as a read error.
                                                return map.free(block, pageBlocks) ? read(block, page) : 1u;
                                            });
    // freed is empty after the move, so the count below is taken from r.
    r.freedInodes = std::move(freed);
    std::printf("Deep search: %zu inodes found in free space, %zu names in the removed folders' trees\n", r.freedInodes.size(),
                r.treeNames.size());
    Undelete(r);
}

}  // namespace rescue
