// The unnamed data attribute of a record: a byte range into memory, or the whole of it
// into an output file.
#pragma once

#include <cstdint>

#include "volume_records.h"

namespace ntfs {

// stream: 0 for the unnamed data, else the ordinal of a named stream (see StreamsOf).
std::uint32_t Read(VolumeContext* volume, std::uint32_t record, std::uint64_t offset, void* buffer,
                   std::uint32_t* length, std::uint32_t stream = 0);
// partial: a deleted file of which another file took clusters is copied with zeros for
// those (JFSREADALL_PARTIAL) instead of refused.
std::uint32_t ReadAll(VolumeContext* volume, std::uint32_t eventSemaphore, std::uint32_t outputFile,
                      std::uint32_t record, std::uint64_t* clustersWritten, bool partial = false,
                      std::uint32_t stream = 0);

}  // namespace ntfs
