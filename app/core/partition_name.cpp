#include "partition_name.h"

#include <cstdio>

namespace nalo {

std::string PartitionFallbackName(const PartitionEntry& partition) {
    char name[32];
    std::snprintf(name, sizeof name, "/dev/hd%c%u", static_cast<char>(partition.diskNumber + 0x60),
                  partition.partitionIndex);
    return name;
}

}  // namespace nalo
