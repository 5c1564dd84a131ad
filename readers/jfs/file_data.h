// File data by inode number, live or deleted: a byte range into memory, or the whole
// file into an open output file. Each extent lands at its logical offset; holes read as
// zeros.
#pragma once

#include <cstdint>

#include "volume_records.h"

namespace jfs {

// A run of file blocks to deliver into `destination`.
struct BlockRequest {
    std::uint64_t first = 0;     // first logical block wanted
    std::uint32_t count = 0;     // blocks wanted; on return, blocks delivered
    std::uint32_t inode = 0;
    std::uint8_t* destination = nullptr;
};

// Delivers blocks first .. first + count - 1 of the file whose inode image is given;
// delivery stops early at the first block that cannot be had.
std::uint32_t ReadFileBlocks(VolumeContext* volume, BlockRequest& request, const std::uint8_t* inodeImage);

std::uint32_t Read(VolumeContext* volume, std::uint32_t inode, std::uint64_t offset, void* buffer,
                   std::uint32_t* length);
// partial: a deleted file of which the block map gave blocks to another file is copied
// with zeros for those (JFSREADALL_PARTIAL) instead of refused.
std::uint32_t ReadAll(VolumeContext* volume, std::uint32_t eventSemaphore, std::uint32_t outputFile,
                      std::uint32_t inode, std::uint64_t* blocksWritten, bool partial = false);

}  // namespace jfs
