// What the drive dialog reads of the machine's volumes and disks, each read meant for a
// worker thread so that a slow or failing disk never holds the window. Plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "volume_records.h"

namespace nalo {

// "/dev/hd%c%d (%s)" of a partition entry: the disk letter (disk 1 is a), the
// partition index and the file-system name, cut to 29 characters.
std::string PartitionText(const PartitionEntry& entry);

// Whether the library reads a volume, and its file system, size and label.
struct VolumeProbe {
    bool readable = false;  // a JFS or NTFS volume the library reads
    std::string summary;    // "PATH (NTFS, 24 MiB, "label")"; empty when unknown
};
VolumeProbe ProbeVolume(const std::string& path);

// The partitions of the physical disks (JFSScan), each with the text the list shows
// ("/dev/sdb1 (JFS, 32 MiB, "label")") and the disk it lies on ("" when not known).
struct PartitionListing {
    std::uint32_t code = 0;  // JFSScan's: a disk that could not be read
    std::vector<PartitionEntry> entries;
    std::vector<std::string> texts;
    std::vector<std::string> disks;
};
PartitionListing ReadPartitionListing();

}  // namespace nalo
