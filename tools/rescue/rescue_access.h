// The rescue program's own way to the bytes of the volume: reads by byte offset, the
// superblock choice, and inodes through the inode map or, failing that, a scan.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "rescue.h"
#include "tree_walks.h"

namespace rescue {

// The codes of the access layer, as its callers and messages know them.
enum AccessCode : std::uint32_t {
    kAccessFailed = 1,
    kIagNotFound = 11,
    kBadRequest = 87,  // a range beyond what 64 bits address
};

std::uint32_t ReadVolume(Rescue& r, std::uint64_t offset, std::uint32_t length, void* buffer);
// Any byte range through block-aligned reads: 0 or 1.
std::uint32_t ReadAligned(Rescue& r, std::uint64_t offset, std::uint32_t length, void* buffer);

// Superblock copy at 0x8000 or 0xF000 (secondary first with /2), or typed-in geometry.
void ChooseSuperblock(Rescue& r);

// Pages of the JFS trees, by aggregate block, for the shared walks.
jfs::PageReader PageReaderOf(Rescue& r);

// Byte address of IAG page i of the fileset inode map; `maxVisits` bounds the descent.
std::uint32_t LocateIag(Rescue& r, std::uint32_t iag, std::uint64_t& address, int maxVisits = 10000,
                        bool quiet = false);
// Byte address of inode n: through the map, or the scan when the map fails.
std::uint32_t LocateInode(Rescue& r, std::uint32_t inode, std::uint64_t& address);
// Through the map only: 0, or kIagNotFound beyond the map, or 1.
std::uint32_t LocateInodeByMap(Rescue& r, std::uint32_t inode, std::uint64_t& address, int maxVisits = 10000,
                               bool quiet = false);
// Through the positions of the inode extents that one scan of the whole volume finds
// (made at the first question it is needed for): 0, kIagNotFound beyond every extent
// found, or 1.
std::uint32_t ScanForInode(Rescue& r, std::uint32_t inode, std::uint64_t& address);
// Keeps the extent of an inode image met at `at` by a scan when the image is plausibly a
// live inode of the fileset (link count, creation time not in the future, the inode
// sitting where its own extent says: the inline log holds copies of inodes elsewhere);
// the number of the extent's first inode when it was one.
std::optional<std::uint32_t> NoteScannedInode(Rescue& r, const std::uint8_t* image, std::uint64_t at);
// LocateInode then 512 bytes: 0 or the failing step's code.
std::uint32_t ReadInode(Rescue& r, std::uint32_t inode, std::vector<std::uint8_t>& image,
                        std::uint64_t* address = nullptr);

// Whether `length` bytes at `offset` of the volume could all be read; nothing is printed.
bool ReadWholeRun(Rescue& r, std::uint64_t offset, std::uint32_t length, void* buffer);

// Positions of the scan: every 512 bytes from blockSize on, totalBlocks steps, from step
// `from` on; only those whose fileset word names the fileset are visited (no other can be
// one of its inodes). Gives the step to go on from when `visit` stopped it, else
// totalBlocks (the end, or a step that could not be read).
template <typename Visit>
std::uint64_t ScanVolume(Rescue& r, Visit visit, std::uint64_t from = 1);

}  // namespace rescue

#include "rescue_access_scan.h"
