// Directory listing through the "$I30" index and enumeration of the records in use.
#pragma once

#include <cstdint>
#include <span>

#include "volume_records.h"

namespace ntfs {

constexpr std::uint32_t kRootDirectoryRecord = 5;

std::uint32_t ReadDir(VolumeContext* volume, FileEntry* entries, std::uint32_t directory, std::uint32_t* count,
                      std::uint32_t start);
// The records in use, from `first` on; JTE_CANCELLED (with what was found) when the
// volume's scanCancel word is set.
std::uint32_t Find(VolumeContext* volume, FileEntry* entries, std::uint32_t first, std::uint32_t* count);

// A UTF-16LE name into the process code page, zero-terminated.
void ConvertUtf16(std::span<const std::uint8_t> name, char* out);

// Size (unnamed data), attributes and dates of a record into an entry.
void FillFromRecord(VolumeContext* volume, const std::uint8_t* record, FileEntry& entry, bool dosAttributes);
// The record's four times at full precision, its link count and the mode Linux gives an
// NTFS file (NTFS keeps no POSIX mode or owner).
void FillInodeInfo(VolumeContext* volume, const std::uint8_t* record, InodeInfo& info);

}  // namespace ntfs
