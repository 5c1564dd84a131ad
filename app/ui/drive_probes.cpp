/*
 * Describes volumes and partitions in short texts, asking the scan library and the platform layer.
 * ProbeVolume checks a single path and adds a summary when its facts can be had.
 * ReadPartitionListing scans the disks, starts each entry with PartitionText, and puts a fuller
 * summary in its place when the disk's own layout has a partition at the same start.
 */
#include "drive_probes.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "disk_partitions.h"
#include "disks.h"
#include "fs_query.h"
#include "partition_name.h"
#include "tessel.h"

namespace nalo {

namespace {

constexpr std::size_t kLongestPartitionText = 29;

}  // namespace

std::string PartitionText(const PartitionEntry& entry) {
    // One zeroed byte more than the field, so the name is terminated even when it fills the field.
    char name[sizeof entry.fileSystemName + 1] = {};
    std::memcpy(name, entry.fileSystemName, sizeof entry.fileSystemName);
    const std::string text = PartitionFallbackName(entry) + " (" + name + ")";
    return text.substr(0, kLongestPartitionText);
}

VolumeProbe ProbeVolume(const std::string& path) {
    VolumeProbe probe;
    probe.readable = JFSDrive(path.c_str()) == 1;
    platform::VolumeFacts facts;
    // The size is passed on in units of 512 bytes: 24 MiB, or 25165824 bytes, becomes 49152.
    if (probe.readable && platform::QueryVolumeFacts(path, facts) == 0)
        probe.summary = partitions::VolumeSummary(path, facts.type, facts.bytes / 512, facts.label);
    return probe;
}

// Each partition by its device name (or image and number), file system, size and label.
PartitionListing ReadPartitionListing() {
    PartitionListing listing;
    // JFSScan writes into this array, so it gets its full length first and is cut to the reported
    // count afterwards.
    listing.entries.assign(JFSSCAN_MAX_ENTRIES, PartitionEntry{});
    std::uint32_t count = 0;
    listing.code = JFSScan(listing.entries.data(), &count);
    listing.entries.resize(std::min<std::uint32_t>(count, JFSSCAN_MAX_ENTRIES));
    const std::vector<std::string> disks = platform::PhysicalDiskPaths();
    std::map<std::uint32_t, partitions::DiskLayout> layouts;
    for (const PartitionEntry& entry : listing.entries) {
        std::string text = PartitionText(entry);
        std::string disk;
        if (entry.diskNumber >= 1 && entry.diskNumber <= disks.size()) {
            disk = disks[entry.diskNumber - 1];
            // The map entry made here keeps a disk with several partitions from being read again
            // for each of them.
            if (!layouts.contains(entry.diskNumber)) partitions::ReadDiskLayout(disk, layouts[entry.diskNumber]);
            if (const auto* numbered = partitions::PartitionAt(layouts[entry.diskNumber], entry.partitionStart))
                text = partitions::PartitionSummary(disk, *numbered);
        }
        // Both lists grow once per entry, so one index fits entries, texts and disks.
        listing.texts.push_back(text);
        listing.disks.push_back(disk);
    }
    return listing;
}

}  // namespace nalo
