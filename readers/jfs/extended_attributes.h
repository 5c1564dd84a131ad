// The raw extended-attribute list of an inode, live or deleted: often the only place a
// deleted file's name survives.
#pragma once

#include <cstdint>

#include "volume_records.h"

namespace jfs {

constexpr std::uint32_t kMaxEaSize = 65535;
constexpr std::uint32_t kMaxEaBlocks = 16;

// Copies the stored list into `buffer`, which holds the data size rounded up to whole
// blocks (at most 16 blocks).
std::uint32_t ReadEA(VolumeContext* volume, std::uint32_t inode, void* buffer);

}  // namespace jfs
