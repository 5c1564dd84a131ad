/*
 * Builds, for each open volume, a table of inodes found in free space with the names that deleted
 * folders' trees give them, and serves batched listings and lookups from it. DeepFind scans when a
 * listing starts at or below the root directory or when no table exists, and later batches reuse
 * the table. A table is filled privately and then put in a mutex-guarded registry, so lookups
 * share it read-only through shared pointers. The listing merges the inodes reached through the
 * inode map with the freed ones by number. Lookups find nothing until a scan has finished, and
 * ReleaseDeepScan ends the table's stay.
 */
#include "jfs/deep_scan.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "block_map.h"
#include "found_inodes.h"
#include "inode.h"
#include "jfs/directory.h"
#include "jfs/inode_scanner.h"
#include "jfs/names_pass.h"
#include "result_codes.h"
#include "semaphores.h"
#include "volume_access.h"

namespace jfs {
namespace {

struct DeepTable {
    // Byte address of each inode found in free space, by inode number; the ordering lets Listing
    // take a range of numbers with lower_bound.
    FreedInodes freed;
    std::map<std::uint32_t, TreeName> names;
};

// Each open volume's last deep scan. Contexts of several threads meet here, so the map
// is guarded; a table, once made, is only read.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}
std::map<const VolumeContext*, std::shared_ptr<const DeepTable>>& Registry() {
    static std::map<const VolumeContext*, std::shared_ptr<const DeepTable>> tables;
    return tables;
}

// The returned pointer keeps the table alive after the lock is dropped, even if a rescan replaces
// it or ReleaseDeepScan erases it meanwhile.
std::shared_ptr<const DeepTable> TableOf(const VolumeContext* volume) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    auto found = Registry().find(volume);
    return found == Registry().end() ? nullptr : found->second;
}

// Per mille of the volume the free-space scan has passed, for a progress display on
// another thread.
void ShowProgress(VolumeContext* volume, std::uint64_t reached) {
    const std::uint64_t blocks = AggregateBlocks(volume);
    // Integer division, capped at 1000: 300000 of 1200000 blocks gives 250. A block count of zero
    // shows as finished rather than dividing by zero.
    const std::uint64_t done = blocks == 0 ? 1000 : std::min<std::uint64_t>(reached * 1000 / blocks, 1000);
    // Relaxed order is enough because the number stands alone; no other data is published with it.
    __atomic_store_n(&volume->spare, static_cast<std::uint32_t>(done), __ATOMIC_RELAXED);
}

// The source keeps a reference to `mapped`, so the scanner must outlive it.
FreeSpaceSource SourceFor(VolumeContext* volume, const platform::ByteView& root, InodeScanner& mapped) {
    FreeSpaceSource source;
    source.rules = {DecodeDinode(root)->fileset, *root.u32(0), volume->l2BlockSize,
                    static_cast<std::uint32_t>(std::time(nullptr)), volume->inodeLimit};
    source.readBlocks = [volume](std::uint64_t block, std::uint32_t count, std::uint8_t* into) {
        auto at = BlockAddress(volume, block);
        if (!at) return JTE_JFS_ERROR;
        return volume->readSectors(volume, *at, count << volume->l2BlockSize, into, 0);
    };
    // Only Found counts as held; any other outcome, a failed read included, leaves the number open
    // to a find in free space.
    source.mapHolds = [&mapped](std::uint32_t inode) {
        std::uint8_t image[kInodeSize];
        return mapped.readAlone(inode, image) == InodeScanner::Outcome::Found;
    };
    source.keepGoing = [volume](std::uint64_t reached) {
        ShowProgress(volume, reached);
        return !platform::CancelRequested(volume->scanCancel);
    };
    return source;
}

// An empty vector means the inode could not be read, and callers then pass over it.
std::vector<std::uint8_t> ImageAt(VolumeContext* volume, std::uint64_t at, BounceBuffer& bounce) {
    std::vector<std::uint8_t> image(kInodeSize);
    if (ReadAligned(volume, at, kInodeSize, image.data(), bounce) != NO_ERROR) image.clear();
    return image;
}

// The deleted folders whose trees may name what the scans found: those found in free
// space and those of the map with link count 0. False when cancelled.
bool DeletedFolders(VolumeContext* volume, std::uint32_t fileset, const FreedInodes& freed,
                    std::vector<FolderImage>& folders) {
    BounceBuffer bounce;
    for (const auto& [inode, at] : freed)
        if (auto image = ImageAt(volume, at, bounce); !image.empty() && DecodeDinode(platform::ByteView(image.data(), kInodeSize))->isDirectory())
            folders.push_back({inode, std::move(image)});
    InodeScanner scanner(volume);
    // False is kept for cancellation, so without a scanner the folders already taken from free
    // space are still used.
    if (!scanner.ok()) return true;
    auto keepDeletedFolder = [&](std::uint32_t n, const std::uint8_t* image) {
        Dinode d = *DecodeDinode(platform::ByteView(image, kInodeSize));
        if (d.fileset == fileset && d.linkCount == 0 && d.isDirectory())
            folders.push_back({n, std::vector<std::uint8_t>(image, image + kInodeSize)});
        return true;
    };
    // The limit is built in 64 bits because UINT32_MAX + 1 would wrap to 0 in 32.
    return WalkInodes(
               scanner, 0, std::uint64_t{UINT32_MAX} + 1,
               [volume] { return platform::CancelRequested(volume->scanCancel); }, keepDeletedFolder) !=
           InodeWalkEnd::Cancelled;
}

// Runs the free-space scan and reads the deleted folders' trees: 0, JTE_CANCELLED, or
// JTE_JFS_ERROR when the block map's inode cannot be read.
std::uint32_t RunDeepScan(VolumeContext* volume, const platform::ByteView& root) {
    std::uint8_t mapInode[kInodeSize];
    if (ReadAligned(volume, kBlockMapInodeAt, kInodeSize, mapInode) != NO_ERROR) return JTE_JFS_ERROR;
    PageReader readPage = [volume](std::uint64_t block, std::uint8_t* page) { return ReadPageAt(volume, block, page); };
    BlockMap runs(mapInode, volume->l2BlockSize, AggregateBlocks(volume), readPage);
    BlockMap map = runs;
    InodeScanner mapped(volume);
    if (!mapped.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    // The table stays local until the last step, so a cancelled scan leaves any earlier table of
    // this volume in place.
    auto table = std::make_shared<DeepTable>();
    ShowProgress(volume, 0);
    if (!ScanFreeSpace(SourceFor(volume, root, mapped), runs, map, table->freed)) return JTE_CANCELLED;
    std::vector<FolderImage> folders;
    if (!DeletedFolders(volume, DecodeDinode(root)->fileset, table->freed, folders)) return JTE_CANCELLED;
    // Blocks in one tree page: with 4096-byte pages, 512-byte blocks (shift 9) give 8 and
    // 4096-byte blocks (shift 12) give 1.
    const std::uint64_t pageBlocks = std::uint64_t{kPageSize} >> volume->l2BlockSize;
    table->names = NamesFromFolderTrees(folders, LeafLayoutOf(volume), [&](std::uint64_t block, std::uint8_t* page) {
        // A page the map no longer counts as free may hold another file's data by now, so it is
        // refused as unreadable instead of being taken for folder entries.
        return map.free(block, pageBlocks) ? ReadPageAt(volume, block, page) : JTE_JFS_ERROR;
    });
    ShowProgress(volume, AggregateBlocks(volume));
    std::lock_guard<std::mutex> hold(RegistryLock());
    Registry()[volume] = std::move(table);
    return NO_ERROR;
}

// The tree's name of an inode, when it fits and the names pass gives it no other.
const TreeName* ChosenTreeName(const VolumeContext* volume, const DeepTable& table, std::uint32_t inode,
                               const platform::ByteView& image) {
    // The result points into `table`, so the caller must hold the table while using it.
    auto tree = table.names.find(inode);
    if (tree == table.names.end() || !TreeNameFits(tree->second, image)) return nullptr;
    auto pass = PassNameOf(volume, inode);
    // Only a pass name that also fits can object. If the tree says a.txt in folder 40 and the pass
    // says a.txt in folder 52, the folders differ and neither is chosen.
    if (pass && NameFitsInode(*pass, image) &&
        (pass->name != tree->second.name.name || pass->directory != tree->second.name.directory))
        return nullptr;
    return &tree->second;
}

// The tree's name, else the names pass's when it fits; none when both give one and they
// differ.
std::optional<std::string> NameOf(const VolumeContext* volume, const DeepTable& table, std::uint32_t inode,
                                  const platform::ByteView& image) {
    if (const TreeName* tree = ChosenTreeName(volume, table, inode, image)) return ConvertedName(tree->name.name);
    // ChosenTreeName has just refused, so a tree name that fits here can only have lost to a
    // differing pass name. The pass name must not win by default, and the inode stays unnamed.
    if (table.names.count(inode) != 0 && TreeNameFits(table.names.at(inode), image)) return std::nullopt;
    auto pass = PassNameOf(volume, inode);
    if (pass && NameFitsInode(*pass, image)) return ConvertedName(pass->name);
    return std::nullopt;
}

struct Listing {
    VolumeContext* volume;
    const DeepTable& table;
    std::uint32_t fileset;
    FileEntry* entries;
    std::uint32_t capacity;
    std::uint32_t found = 0;
    BounceBuffer bounce{};  // for the inodes found in free space, each read by itself

    bool full() const { return found >= capacity; }
    // Writes without testing the capacity, so callers check full() first.
    void offer(std::uint32_t inode, const std::uint8_t* image, bool freed) {
        platform::ByteView view(image, kInodeSize);
        Dinode d = *DecodeDinode(view);
        if (d.fileset != fileset || (d.size == 0 && d.ea.size == 0)) return;
        // An inode from free space is taken whatever link count its old image carries; one reached
        // through the map must have none left.
        if (!freed && d.linkCount != 0) return;
        FileEntry& entry = entries[found++];
        FillEntry(entry, inode, image);
        // FillEntry has zeroed the record, so an inode without a name keeps an empty one; snprintf
        // cuts a name that is too long and still terminates it.
        if (auto name = NameOf(volume, table, inode, view)) std::snprintf(entry.name, sizeof entry.name, "%s", name->c_str());
    }
    // The inodes found in free space from `first` up to, not with, `end`.
    void freedUntil(std::uint64_t first, std::uint64_t end) {
        // Clamping keeps the cast from wrapping: 4294967296 would become 0 and start at the first
        // freed inode. The test of it->first against the unclamped `first` then rejects the
        // clamped case.
        for (auto it = table.freed.lower_bound(static_cast<std::uint32_t>(std::min<std::uint64_t>(first, UINT32_MAX)));
             it != table.freed.end() && it->first >= first && it->first < end && !full(); ++it) {
            auto image = ImageAt(volume, it->second, bounce);
            if (!image.empty()) offer(it->first, image.data(), true);
        }
    }
};

}  // namespace

std::uint32_t DeepFind(VolumeContext* volume, FileEntry* entries, std::uint32_t start, std::uint32_t* count) {
    if (count == nullptr) return ERROR_INVALID_PARAMETER;
    // The capacity is saved before the count is cleared, so an early return reports no entries.
    const std::uint32_t capacity = *count;
    *count = 0;
    std::uint8_t root[kInodeSize];
    if (ReadInode(volume, kRootDirectory, root) != NO_ERROR) return JTE_INODE_NOT_FOUND;
    const platform::ByteView rootView(root, kInodeSize);
    const std::uint32_t fileset = DecodeDinode(rootView)->fileset;
    // A start at or below the root directory forces a new scan even when a table exists. A later
    // start scans only when the table is gone, and then without gathering the deleted names again.
    if (start <= kRootDirectory || !TableOf(volume)) {
        if (start <= kRootDirectory) PrepareDeletedNames(volume, fileset);
        if (std::uint32_t code = RunDeepScan(volume, rootView)) return code;
    }
    // Held to the end of the call, since `listing` keeps only a reference to the table.
    auto table = TableOf(volume);
    if (!table) return NO_ERROR;  // closed meanwhile
    InodeScanner scanner(volume);
    if (!scanner.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    Listing listing{volume, *table, fileset, entries, capacity};
    // 64 bits wide so that stepping past UINT32_MAX ends the loop instead of wrapping to 0.
    std::uint64_t n = start;
    while (!listing.full() && n <= UINT32_MAX) {
        if (platform::CancelRequested(volume->scanCancel)) {
            *count = listing.found;
            return JTE_CANCELLED;
        }
        const std::uint8_t* image = nullptr;
        InodeScanner::Outcome outcome = scanner.read(static_cast<std::uint32_t>(n), image);
        if (outcome == InodeScanner::Outcome::Found) {
            listing.offer(static_cast<std::uint32_t>(n), image, false);
            ++n;
            continue;
        }
        // With n at 64 and skippedUntil() at 96, the freed inodes 64 to 95 are listed and the walk
        // goes on at 96. The n + 1 guarantees a step forward, and at the map's end the range
        // covers all remaining numbers.
        const std::uint64_t next = outcome == InodeScanner::Outcome::End ? std::uint64_t{UINT32_MAX} + 1
                                                                         : std::max(n + 1, scanner.skippedUntil());
        listing.freedUntil(n, next);
        n = next;
    }
    *count = listing.found;
    return NO_ERROR;
}

std::optional<std::uint64_t> FreedInodeAddress(const VolumeContext* volume, std::uint32_t inode) {
    auto table = TableOf(volume);
    if (!table) return std::nullopt;
    auto found = table->freed.find(inode);
    if (found == table->freed.end()) return std::nullopt;
    return found->second;
}

namespace {

// The path of folder `directory` as QueryFolder gives it, through the deleted folders'
// trees; "" when a step is unknown.
std::string DeepPath(VolumeContext* volume, const DeepTable& table, std::uint32_t directory) {
    auto passNames = PassNamesOf(volume);
    const std::map<std::uint32_t, DeletedName> none;
    NamesSource source = NamesSourceOf(volume);
    // The folders found in free space are read where the scan found them.
    source.readInode = [volume](std::uint32_t inode, std::uint8_t* image) {
        return ReadInode(volume, inode, image) == NO_ERROR;
    };
    return FolderPathText(FoundFolderPath(directory, table.names, table.freed, passNames ? *passNames : none, source));
}

}  // namespace

// An empty optional means the deep scan has no answer; a value, error codes included, is the final
// one.
std::optional<std::uint32_t> DeepFolder(VolumeContext* volume, std::uint32_t inode, char* folder, std::uint32_t size) {
    if (folder == nullptr || size == 0) return ERROR_INVALID_PARAMETER;
    auto table = TableOf(volume);
    if (!table) return std::nullopt;
    if (table->names.count(inode) == 0) return std::nullopt;
    std::uint8_t image[kInodeSize];
    if (ReadInode(volume, inode, image) != NO_ERROR) return std::nullopt;
    const TreeName* tree = ChosenTreeName(volume, *table, inode, platform::ByteView(image, kInodeSize));
    if (tree == nullptr) return std::nullopt;
    folder[0] = '\0';
    // The path is that of the folder holding the inode, without the inode's own name.
    const std::string path = DeepPath(volume, *table, tree->name.directory);
    // The terminator needs a byte too: a path of 10 characters takes a size of at least 11. On
    // overflow the caller is left with the empty string set above.
    if (path.size() >= size) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(folder, path.c_str(), path.size() + 1);
    return NO_ERROR;
}

// Tables are keyed by the context's address, so one left behind would be found by a later context
// at the same address. Erasing a volume that has no table does nothing.
void ReleaseDeepScan(const VolumeContext* volume) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    Registry().erase(volume);
}

}  // namespace jfs
