#include "jfs/directory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "date_time.h"
#include "dtree.h"
#include "iag.h"
#include "inode.h"
#include "memory.h"
#include "jfs/names_pass.h"
#include "name_conversion.h"
#include "result_codes.h"
#include "semaphores.h"
#include "tree_walks.h"
#include "volume_access.h"
#include "jfs/inode_scanner.h"
#include "volume_cache.h"

namespace jfs {
namespace {

// Lists entries first .. n - 1 of one dtree node into `entries`; `next` gets the entry
// after the last one gone over.
// An entry whose inode cannot be had (beyond the inode map, its map page or extent
// unreadable or undescribed) is left out and the listing goes on; `lost` then tells the
// caller that the directory was not listed whole.
std::uint32_t ListEntries(VolumeContext* volume, InodeScanner& inodes, const DtreeNode& node, FileEntry* entries,
                          std::uint32_t& count, int first, std::uint32_t all, bool& lost, int& next) {
    const std::uint32_t capacity = count;
    count = 0;
    const LeafLayout layout = LeafLayoutOf(volume);
    for (next = first; next < node.entryCount() && count < capacity; ++next) {
        auto slot = node.entrySlot(next);
        auto entry = slot ? AssembleName(node, *slot, layout) : std::nullopt;
        if (!entry) return JTE_JFS_ERROR;
        const std::uint8_t* image = nullptr;
        if (inodes.read(entry->inode, image) != InodeScanner::Outcome::Found) {
            lost = true;
            continue;
        }
        std::uint32_t links = *platform::ByteView(image, kInodeSize).u32(40);
        if (links != 0 && all == 0) continue;
        FileEntry& record = entries[count++];
        FillEntry(record, entry->inode, image);
        readers::ConvertName(entry->name.data(), record.name);
    }
    return NO_ERROR;
}

// What a listing that went as far as `end` answers: a page that could not be read, or a
// way down that ends nowhere, loses what lies below it; a sibling chain that loops or
// names a page that is no leaf is a damaged tree.
std::uint32_t EndOfListing(DirectoryWalkEnd end, bool pageUnreadable, bool entriesLost) {
    switch (end) {
    case DirectoryWalkEnd::DescentFailed: return JTE_DIRECTORY_INCOMPLETE;
    case DirectoryWalkEnd::SiblingFailed: return pageUnreadable ? JTE_DIRECTORY_INCOMPLETE : JTE_JFS_ERROR;
    case DirectoryWalkEnd::Done:
    case DirectoryWalkEnd::Stopped: break;
    }
    return entriesLost ? JTE_DIRECTORY_INCOMPLETE : NO_ERROR;
}

}  // namespace

void FillEntry(FileEntry& entry, std::uint32_t inode, const std::uint8_t* inodeImage) {
    Dinode d = *DecodeDinode(platform::ByteView(inodeImage, kInodeSize));
    // Clearing first leaves the name empty for callers that find none, and no remains of an
    // earlier use of the array.
    std::memset(&entry, 0, sizeof entry);
    entry.inode = inode;
    auto put = [](std::uint32_t seconds, std::uint16_t& date, std::uint16_t& time) {
        readers::PackedDateTime packed = readers::PackDateTime(seconds);
        date = packed.date;
        time = packed.time;
    };
    // The creation fields carry the inode's change time; its create time goes into the birth
    // fields below.
    put(d.changeTime, entry.creationDate, entry.creationTime);
    put(d.accessTime, entry.accessDate, entry.accessTime);
    put(d.modifyTime, entry.writeDate, entry.writeTime);
    put(d.createTime, entry.birthDate, entry.birthTime);
    entry.size = d.size;
    // Volumes made on Linux leave the OS/2 attribute bits empty; the mode's type still
    // tells a directory.
    entry.attributes = d.os2Attributes() | (d.isDirectory() ? FILE_ATTR_DIRECTORY : 0);
    entry.eaSize = d.ea.size;
    entry.aclSize = d.acl.size;
}

namespace {

// One listing call over the leaves of a directory whose tree has pages: from entry
// `skip` of the leaves on (or from where an earlier call stopped), until `entries` is
// full or the leaves end.
class LeafListing {
public:
    LeafListing(VolumeContext* volume, InodeScanner& inodes, FileEntry* entries, std::uint32_t capacity,
                std::uint32_t all)
        : volume_(volume), inodes_(inodes), entries_(entries), capacity_(capacity), all_(all) {}

    DirectoryWalkEnd walk(const DtreeNode& root, std::uint32_t skip, LeafChain& chain) {
        skip_ = skip;
        return WalkDirectoryLeaves(root, readPage(), visitor(), chain);
    }
    // Goes on in the leaf `chain` holds from its entry `slot`, `passed` entries of the
    // leaves lying before that entry.
    DirectoryWalkEnd resume(LeafChain& chain, std::uint32_t passed, int slot) {
        skip_ = static_cast<std::uint32_t>(slot);
        before_ = passed - static_cast<std::uint32_t>(slot);
        return ResumeDirectoryLeaves(chain, readPage(), visitor());
    }

    std::uint32_t count() const { return count_; }
    std::uint32_t code() const { return code_; }
    bool lost() const { return lost_; }
    bool pageUnreadable() const { return pageUnreadable_; }
    // Where the listing stopped: entries of the leaves before it, and its slot in the leaf.
    std::uint32_t passed() const { return stopPassed_; }
    int slot() const { return stopSlot_; }

private:
    PageReader readPage() {
        return [this](std::uint64_t block, std::uint8_t* page) {
            std::uint32_t read = ReadPageAt(volume_, block, page);
            pageUnreadable_ = read != NO_ERROR;
            return read;
        };
    }

    DtreeLeafVisitor visitor() {
        return [this](const DtreeNode& leaf) { return list(leaf); };
    }

    bool list(const DtreeNode& leaf) {
        const std::uint32_t n = static_cast<std::uint32_t>(leaf.entryCount());
        if (skip_ < n) {
            std::uint32_t filled = capacity_ - count_;
            int next = 0;
            code_ = ListEntries(volume_, inodes_, leaf, entries_ + count_, filled, static_cast<int>(skip_), all_, lost_,
                                next);
            count_ += filled;
            stopPassed_ = before_ + static_cast<std::uint32_t>(next);
            stopSlot_ = next;
            skip_ = 0;
            if (code_ != NO_ERROR) return true;
        } else {
            skip_ -= n;
        }
        before_ += n;
        return count_ >= capacity_;
    }

    VolumeContext* volume_;
    InodeScanner& inodes_;
    FileEntry* entries_;
    const std::uint32_t capacity_;
    const std::uint32_t all_;
    std::uint32_t skip_ = 0;
    std::uint32_t before_ = 0;  // entries of the leaves before the one in hand
    std::uint32_t count_ = 0;
    std::uint32_t code_ = NO_ERROR;
    bool lost_ = false;
    bool pageUnreadable_ = false;
    std::uint32_t stopPassed_ = 0;
    int stopSlot_ = 0;
};

// ReadDir through `inodes`, going on from `position` when it is where the last call of
// this directory stopped and leaving there where this one stops.
std::uint32_t ListDirectory(VolumeContext* volume, InodeScanner& inodes, ListingPosition& position,
                            FileEntry* entries, std::uint32_t directory, std::uint32_t* count, std::uint32_t skip,
                            std::uint32_t all) {
    const std::uint32_t capacity = *count;
    *count = 0;
    LeafListing listing(volume, inodes, entries, capacity, all);
    DirectoryWalkEnd end;
    if (position.directory != 0 && position.directory == directory && position.passed == skip) {
        // Only a directory whose tree has pages leaves a position.
        end = listing.resume(position.chain, position.passed, position.slot);
    } else {
        position.directory = 0;
        // The directory's own inode comes through the map page its entries mostly share.
        std::uint8_t image[kInodeSize];
        if (inodes.readAlone(directory, image) != InodeScanner::Outcome::Found) return JTE_INODE_NOT_FOUND;
        platform::ByteView inode(image, kInodeSize);
        if (!DecodeDinode(inode)->isDirectory()) return JTE_INTERNAL_ERROR;
        auto root = DtreeNode::OpenRoot(TreeRootOf(inode));
        if (!root) return JTE_JFS_ERROR;
        if (root->leaf()) {
            if (root->entryCount() == 0 || skip >= static_cast<std::uint32_t>(root->entryCount())) return NO_ERROR;
            std::uint32_t filled = capacity;
            bool lost = false;
            int next = 0;
            std::uint32_t code =
                ListEntries(volume, inodes, *root, entries, filled, static_cast<int>(skip), all, lost, next);
            *count = filled;
            return code == NO_ERROR && lost ? JTE_DIRECTORY_INCOMPLETE : code;
        }
        end = listing.walk(*root, skip, position.chain);
    }
    *count = listing.count();
    const bool stopped = end == DirectoryWalkEnd::Stopped && listing.code() == NO_ERROR;
    position.directory = stopped ? directory : 0;
    position.passed = listing.passed();
    position.slot = listing.slot();
    if (listing.code() != NO_ERROR) return listing.code();
    return EndOfListing(end, listing.pageUnreadable(), listing.lost());
}

}  // namespace

std::uint32_t ReadDir(VolumeContext* volume, FileEntry* entries, std::uint32_t directory, std::uint32_t* count,
                      std::uint32_t skip, std::uint32_t all) {
    if (count == nullptr) return ERROR_INVALID_PARAMETER;
    if (std::shared_ptr<VolumeCache> cache = CacheOf(volume)) {
        std::lock_guard<std::mutex> hold(cache->lock);
        cache->inodes.forgetFailures();
        return ListDirectory(volume, cache->inodes, cache->listing, entries, directory, count, skip, all);
    }
    InodeScanner inodes(volume);
    if (!inodes.ok()) {
        *count = 0;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    ListingPosition alone;
    return ListDirectory(volume, inodes, alone, entries, directory, count, skip, all);
}

namespace {

// The fileset the scan reports: the root directory's.
std::optional<std::uint32_t> FilesetOf(VolumeContext* volume) {
    std::uint8_t rootImage[kInodeSize];
    if (ReadMappedInode(volume, kRootDirectory, rootImage) != InodeScanner::Outcome::Found) return std::nullopt;
    return DecodeDinode(platform::ByteView(rootImage, kInodeSize))->fileset;
}

// One batch of the deleted-inode scan: the entries it fills, up to `capacity`.
struct ScanBatch {
    VolumeContext* volume;
    std::uint32_t fileset;
    std::uint32_t all;
    FileEntry* entries;
    std::uint32_t capacity;
    const std::function<void(std::uint32_t, const std::uint8_t*)>& keep;  // each inode handed out
    std::uint32_t found = 0;

    // False once the batch is full.
    bool offer(std::uint32_t n, const std::uint8_t* image) {
        platform::ByteView view(image, kInodeSize);
        // Most inodes of a volume are live: the link count alone passes over them.
        if (all == 0 && view.u32(40).value_or(1) != 0) return true;
        Dinode d = *DecodeDinode(view);
        if (d.fileset != fileset || (d.linkCount != 0 && all == 0) || (d.size == 0 && d.ea.size == 0)) return true;
        FileEntry& entry = entries[found++];
        FillEntry(entry, n, image);
        if (keep) keep(n, image);
        // Only a deleted file has a name to find.
        if (d.linkCount == 0) {
            if (auto name = DeletedNameOf(volume, n, view)) std::snprintf(entry.name, sizeof entry.name, "%s", name->c_str());
        }
        return found < capacity;
    }
};

std::uint32_t FindThrough(VolumeContext* volume, InodeScanner& scanner, std::optional<std::uint32_t>& knownFileset,
                          const std::function<void(std::uint32_t, const std::uint8_t*)>& keep, FileEntry* entries,
                          std::uint32_t start, std::uint32_t* count, std::uint32_t all) {
    const std::uint32_t capacity = *count;
    *count = 0;
    if (!knownFileset) knownFileset = FilesetOf(volume);
    if (!knownFileset) return JTE_INODE_NOT_FOUND;
    // A scan begins at the first inodes: the names of its deleted files are gathered then.
    if (start <= kRootDirectory) PrepareDeletedNames(volume, *knownFileset);
    if (capacity == 0) return NO_ERROR;
    ScanBatch batch{volume, *knownFileset, all, entries, capacity, keep};
    const InodeWalkEnd end = WalkInodes(
        scanner, start, volume->volumeSize, [volume] { return platform::CancelRequested(volume->scanCancel); },
        [&batch](std::uint32_t n, const std::uint8_t* image) { return batch.offer(n, image); });
    *count = batch.found;
    return end == InodeWalkEnd::Cancelled ? JTE_CANCELLED : NO_ERROR;
}

}  // namespace

std::uint32_t Find(VolumeContext* volume, FileEntry* entries, std::uint32_t start, std::uint32_t* count,
                   std::uint32_t all) {
    if (count == nullptr) return ERROR_INVALID_PARAMETER;
    // The scan's batches go on through the map pages and the inode extent the last one
    // left in hand.
    if (std::shared_ptr<VolumeCache> cache = CacheOf(volume)) {
        std::lock_guard<std::mutex> hold(cache->scanLock);
        cache->scan.forgetFailures();
        const std::function<void(std::uint32_t, const std::uint8_t*)> keep = [&cache](std::uint32_t n,
                                                                                      const std::uint8_t* image) {
            std::lock_guard<std::mutex> inodes(cache->lock);
            cache->found.keep(n, image);
        };
        return FindThrough(volume, cache->scan, cache->fileset, keep, entries, start, count, all);
    }
    InodeScanner scanner(volume);
    if (!scanner.ok()) {
        *count = 0;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    std::optional<std::uint32_t> fileset;
    return FindThrough(volume, scanner, fileset, nullptr, entries, start, count, all);
}

}  // namespace jfs
