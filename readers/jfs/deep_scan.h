// The deep scan (JFSFind with all = 2): the deleted inodes the inode map reaches, as the
// plain scan lists them, and besides them the inodes of extents the map no longer
// describes, found in free space (formats/jfs/found_inodes.h) and named from the trees of
// the deleted folders. What it found stays with the open volume until it is scanned
// again, reopened or closed, so that JFSRead, JFSReadAll, JFSReadEA and JFSQueryFolder
// reach those inodes by number.
#pragma once

#include <cstdint>
#include <optional>

#include "volume_records.h"

namespace jfs {

constexpr std::uint32_t kDeepScan = 2;

std::uint32_t DeepFind(VolumeContext* volume, FileEntry* entries, std::uint32_t start, std::uint32_t* count);

// Byte address of an inode the last deep scan found in free space.
std::optional<std::uint64_t> FreedInodeAddress(const VolumeContext* volume, std::uint32_t inode);

// The folder of an inode a deleted folder's tree named: QueryFolder's answer, or nothing
// when no such tree names it.
std::optional<std::uint32_t> DeepFolder(VolumeContext* volume, std::uint32_t inode, char* folder, std::uint32_t size);

void ReleaseDeepScan(const VolumeContext* volume);

}  // namespace jfs
