// The reader's side of a volume cut short: at open, the volume's own size goes into the
// binding beside the device's, and a device that ends before it is said once.
#pragma once

#include <cstdint>

#include "volume_records.h"

namespace readers {

// Stores `claimedBytes` (the superblock's or boot sector's size of the volume) and
// compares it with what the device holds. JTE_VOLUME_SHORT, after one diagnostic line,
// when the device ends before it; NO_ERROR otherwise.
std::uint32_t NoteVolumeExtent(VolumeContext* volume, std::uint64_t claimedBytes);

// The code of an open that failed on a short volume: JTE_VOLUME_SHORT says why better
// than a damaged structure, which is only what the missing part looks like.
std::uint32_t OpenFailureOn(const VolumeContext* volume, std::uint32_t code);

}  // namespace readers
