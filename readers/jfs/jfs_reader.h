// The JFS reader's open and its entry points, as the plug-in module and the library
// with built-in readers both bind them.
#pragma once

#include <cstdint>

#include "volume_records.h"

namespace jfs {

struct OpenOptions {
    bool reportSuperblock = true;   // print the superblock lines on standard output
    bool strictBlockSize = false;   // refuse (26) a block size the format does not know
};

// Reads the superblock (primary, then secondary), fills the context's block size,
// volume size and inode limit, and prepares the name conversion.
std::uint32_t Open(VolumeContext* volume, const OpenOptions& options);

// The plug-in's open: with the superblock lines, any block size taken as 4096.
inline std::uint32_t OpenPlugin(VolumeContext* volume) { return Open(volume, OpenOptions{}); }

// Fills every entry point of the binding but open.
void BindEntries(ReaderBinding& binding);

std::uint32_t Close(VolumeContext* volume);
std::uint32_t ReadEntry(VolumeContext* volume, std::uint32_t inode, std::uint32_t reserved, std::uint64_t offset,
                        void* buffer, std::uint32_t* length);
std::uint32_t FindEntry(VolumeContext* volume, FileEntry* entries, std::uint32_t start, std::uint32_t reserved,
                        std::uint32_t* count, std::uint32_t all);
std::uint32_t ReadEAEntry(VolumeContext* volume, std::uint32_t inode, std::uint32_t reserved, void* buffer);
std::uint32_t ReadDirEntry(VolumeContext* volume, FileEntry* entries, std::uint32_t directory,
                           std::uint32_t reserved, std::uint32_t* count, std::uint32_t skip, std::uint32_t all);
std::uint32_t ReadAllEntry(VolumeContext* volume, std::uint32_t semaphore, std::uint32_t file, std::uint32_t inode,
                           std::uint32_t reserved, std::uint64_t* blocksWritten);
std::uint32_t QueryFolderEntry(VolumeContext* volume, std::uint32_t inode, std::uint32_t reserved, char* folder,
                               std::uint32_t size);
std::uint32_t QueryRecoverableEntry(VolumeContext* volume, std::uint32_t inode, std::uint32_t reserved,
                                    RecoverableShare* share);
std::uint32_t QueryInodeInfoEntry(VolumeContext* volume, std::uint32_t inode, std::uint32_t reserved, InodeInfo* info);
// JFS keeps no named streams: always none.
std::uint32_t QueryStreamsEntry(VolumeContext* volume, std::uint32_t inode, std::uint32_t reserved, StreamEntry* entries,
                                std::uint32_t* count);

}  // namespace jfs
