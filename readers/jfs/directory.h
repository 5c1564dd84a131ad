// Directory listing (the entries a dtree still holds) and the deleted-inode scan (inodes
// found by number through the inode map, whatever the directories say).
#pragma once

#include <cstdint>

#include "volume_records.h"

namespace jfs {

std::uint32_t ReadDir(VolumeContext* volume, FileEntry* entries, std::uint32_t directory, std::uint32_t* count,
                      std::uint32_t skip, std::uint32_t all);
std::uint32_t Find(VolumeContext* volume, FileEntry* entries, std::uint32_t start, std::uint32_t* count,
                   std::uint32_t all);

// A FileEntry from an inode image: dates, size, attributes, EA and ACL sizes; no name.
void FillEntry(FileEntry& entry, std::uint32_t inode, const std::uint8_t* inodeImage);

}  // namespace jfs
