#include "jfs/directory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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

namespace jfs {
namespace {

// Lists entries first .. n - 1 of one dtree node into `entries`.
// An entry whose inode cannot be had (beyond the inode map, its map page or extent
// unreadable or undescribed) is left out and the listing goes on; `lost` then tells the
// caller that the directory was not listed whole.
std::uint32_t ListEntries(VolumeContext* volume, InodeScanner& inodes, const DtreeNode& node, FileEntry* entries,
                          std::uint32_t& count, int first, std::uint32_t all, bool& lost) {
    const std::uint32_t capacity = count;
    count = 0;
    const LeafLayout layout = LeafLayoutOf(volume);
    for (int i = first; i < node.entryCount() && count < capacity; ++i) {
        auto slot = node.entrySlot(i);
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
    std::memset(&entry, 0, sizeof entry);
    entry.inode = inode;
    auto put = [](std::uint32_t seconds, std::uint16_t& date, std::uint16_t& time) {
        readers::PackedDateTime packed = readers::PackDateTime(seconds);
        date = packed.date;
        time = packed.time;
    };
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

std::uint32_t ReadDir(VolumeContext* volume, FileEntry* entries, std::uint32_t directory, std::uint32_t* count,
                      std::uint32_t skip, std::uint32_t all) {
    if (count == nullptr) return ERROR_INVALID_PARAMETER;
    const std::uint32_t capacity = *count;
    *count = 0;
    // The directory's own inode comes through the map page its entries mostly share.
    InodeScanner inodes(volume);
    if (!inodes.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    std::uint8_t image[kInodeSize];
    if (inodes.readAlone(directory, image) != InodeScanner::Outcome::Found) return JTE_INODE_NOT_FOUND;
    platform::ByteView inode(image, kInodeSize);
    if (!DecodeDinode(inode)->isDirectory()) return JTE_INTERNAL_ERROR;
    auto root = DtreeNode::OpenRoot(TreeRootOf(inode));
    if (!root) return JTE_JFS_ERROR;

    bool lost = false;
    if (root->leaf()) {
        if (root->entryCount() == 0 || skip >= static_cast<std::uint32_t>(root->entryCount())) return NO_ERROR;
        std::uint32_t filled = capacity;
        std::uint32_t code = ListEntries(volume, inodes, *root, entries, filled, static_cast<int>(skip), all, lost);
        *count = filled;
        return code == NO_ERROR && lost ? JTE_DIRECTORY_INCOMPLETE : code;
    }
    std::uint32_t code = NO_ERROR;
    auto listLeaf = [&](const DtreeNode& leaf) {
        std::uint32_t n = static_cast<std::uint32_t>(leaf.entryCount());
        if (skip < n) {
            std::uint32_t filled = capacity - *count;
            code = ListEntries(volume, inodes, leaf, entries + *count, filled, static_cast<int>(skip), all, lost);
            *count += filled;
            skip = 0;
            if (code != NO_ERROR) return true;
        } else {
            skip -= n;
        }
        return *count >= capacity;
    };
    bool pageUnreadable = false;
    auto readPage = [volume, &pageUnreadable](std::uint64_t block, std::uint8_t* page) {
        std::uint32_t read = ReadPageAt(volume, block, page);
        pageUnreadable = read != NO_ERROR;
        return read;
    };
    DirectoryWalkEnd end = WalkDirectoryLeaves(*root, readPage, listLeaf);
    if (code != NO_ERROR) return code;
    return EndOfListing(end, pageUnreadable, lost);
}

std::uint32_t Find(VolumeContext* volume, FileEntry* entries, std::uint32_t start, std::uint32_t* count,
                   std::uint32_t all) {
    if (count == nullptr) return ERROR_INVALID_PARAMETER;
    const std::uint32_t capacity = *count;
    *count = 0;
    InodeScanner scanner(volume);
    if (!scanner.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    // The root directory tells which fileset the scan reports.
    const std::uint8_t* rootImage = nullptr;
    if (scanner.read(kRootDirectory, rootImage) != InodeScanner::Outcome::Found) return JTE_INODE_NOT_FOUND;
    const std::uint32_t fileset = DecodeDinode(platform::ByteView(rootImage, kInodeSize))->fileset;
    // A scan begins at the first inodes: the names of its deleted files are gathered then.
    if (start <= kRootDirectory) PrepareDeletedNames(volume, fileset);
    std::uint32_t found = 0;
    for (std::uint64_t n = start; n < volume->volumeSize && n <= UINT32_MAX && found < capacity; ++n) {
        if (platform::CancelRequested(volume->scanCancel)) {
            *count = found;
            return JTE_CANCELLED;
        }
        const std::uint8_t* image = nullptr;
        InodeScanner::Outcome outcome = scanner.read(static_cast<std::uint32_t>(n), image);
        if (outcome == InodeScanner::Outcome::End) break;
        if (outcome == InodeScanner::Outcome::Skip) {
            // A map page or an inode extent that cannot be used skips every inode in it
            // at once: a damaged map may place a million of them.
            n = std::max(n, scanner.skippedUntil() - 1);
            continue;
        }
        platform::ByteView view(image, kInodeSize);
        Dinode d = *DecodeDinode(view);
        if (d.fileset != fileset || (d.linkCount != 0 && all == 0) || (d.size == 0 && d.ea.size == 0)) continue;
        FileEntry& entry = entries[found++];
        FillEntry(entry, static_cast<std::uint32_t>(n), image);
        if (!ReportedDeleted(view, fileset)) continue;
        if (auto name = DeletedNameOf(volume, static_cast<std::uint32_t>(n), view))
            std::snprintf(entry.name, sizeof entry.name, "%s", name->c_str());
    }
    *count = found;
    return NO_ERROR;
}

}  // namespace jfs
