// Whether a save's destination lies on the volume being read.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "volume_records.h"

namespace nalo {

// The device numbers a volume is read from: the block device of a volume path, or the
// partition's block device (and its disk) for a physical-disk partition. An image file
// gives none, so nothing is ever on the same drive as an image.
std::vector<dev_t> VolumeDevices(const std::string& drive, const PartitionEntry& partition);
// Whether `destination` (an existing folder, or a file whose folder exists) lies on a
// file system mounted from one of those devices.
bool DestinationOnVolume(const std::string& destination, const std::vector<dev_t>& volumeDevices);

}  // namespace nalo
