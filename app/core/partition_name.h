// The name a partition of a physical disk goes by when its device node is not known:
// "/dev/hd" with the disk's letter (disk 1 is a) and the partition's index.
#pragma once

#include <string>

#include "volume_records.h"

namespace nalo {

std::string PartitionFallbackName(const PartitionEntry& partition);

}  // namespace nalo
