// The entries of one directory of the recovery tree as records, read in batches.
#pragma once

#include <cstdint>
#include <vector>

#include "file_record.h"

namespace nalo {

// What JFSReadDir gives for `directory`, in the reader's order; reading stops at the
// first failing batch, keeping what came before it.
std::vector<FileRecord> ReadDirectoryRecords(VolumeContext* volume, std::uint32_t directory);

}  // namespace nalo
