// The NTFS reader's open and its entry points, as the plug-in module and the library
// with built-in readers both bind them.
#pragma once

#include <cstdint>

#include "volume_records.h"

namespace ntfs {

// Boot sector, the MFT's record and bitmap, the name conversion: 0 or 26.
std::uint32_t Open(VolumeContext* volume);

inline std::uint32_t OpenPlugin(VolumeContext* volume) { return Open(volume); }

// Fills every entry point of the binding but open.
void BindEntries(ReaderBinding& binding);

std::uint32_t Close(VolumeContext* volume);
std::uint32_t ReadEntry(VolumeContext* volume, std::uint32_t record, std::uint32_t reserved, std::uint64_t offset,
                        void* buffer, std::uint32_t* length);
std::uint32_t FindEntry(VolumeContext* volume, FileEntry* entries, std::uint32_t first, std::uint32_t reserved,
                        std::uint32_t* count, std::uint32_t all);
std::uint32_t ReadEAEntry(VolumeContext* volume, std::uint32_t record, std::uint32_t reserved, void* buffer);
std::uint32_t ReadDirEntry(VolumeContext* volume, FileEntry* entries, std::uint32_t directory, std::uint32_t reserved,
                           std::uint32_t* count, std::uint32_t start, std::uint32_t all);
std::uint32_t ReadAllEntry(VolumeContext* volume, std::uint32_t semaphore, std::uint32_t file, std::uint32_t record,
                           std::uint32_t reserved, std::uint64_t* clustersWritten);
// The folder of a record's file name, found through the parent references of the
// names up to the root.
std::uint32_t QueryInodeInfoEntry(VolumeContext* volume, std::uint32_t record, std::uint32_t reserved, InodeInfo* info);
std::uint32_t QueryFolderEntry(VolumeContext* volume, std::uint32_t record, std::uint32_t reserved, char* folder,
                               std::uint32_t size);
std::uint32_t QueryRecoverableEntry(VolumeContext* volume, std::uint32_t record, std::uint32_t reserved,
                                    RecoverableShare* share);
// The record's named streams (ordinal, size, name), in/out *count.
std::uint32_t QueryStreamsEntry(VolumeContext* volume, std::uint32_t record, std::uint32_t reserved, StreamEntry* entries,
                                std::uint32_t* count);

}  // namespace ntfs
