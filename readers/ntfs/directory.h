// Directory listing through the "$I30" index and enumeration of the records in use.
#pragma once

#include <cstdint>

#include "volume_records.h"

namespace ntfs {

constexpr std::uint32_t kRootDirectoryRecord = 5;

std::uint32_t ReadDir(VolumeContext* volume, FileEntry* entries, std::uint32_t directory, std::uint32_t* count,
                      std::uint32_t start);
std::uint32_t Find(VolumeContext* volume, FileEntry* entries, std::uint32_t first, std::uint32_t* count);

// Size (unnamed data), attributes and dates of a record into an entry.
void FillFromRecord(VolumeContext* volume, const std::uint8_t* record, FileEntry& entry, bool dosAttributes);

}  // namespace ntfs
