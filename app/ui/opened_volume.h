// The volume the list shows: what the drive selection (or the command line) chose, opened
// through the library and closed once, before the next one opens.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tessel.h"

namespace nalo {

// What the drive selection (or the command line) chose.
struct VolumeChoice {
    std::string path;                        // a block device or an image file
    std::optional<PartitionEntry> partition; // a partition of a physical disk instead
    bool recovery = false;
    bool deep = false;                       // the deep scan: removed folders' files too (JFS)
};

// The partition's device node (or disk image and number) as the drive dialog shows it;
// the disk letter and index when its disk no longer answers.
std::string PhysicalPartitionName(const PartitionEntry& partition);

class OpenedVolume {
public:
    OpenedVolume();
    ~OpenedVolume();
    OpenedVolume(const OpenedVolume&) = delete;
    OpenedVolume& operator=(const OpenedVolume&) = delete;

    // Closes the volume shown so far and opens the chosen one: 0, or the library's code.
    std::uint32_t open(const VolumeChoice& choice);
    void close();

    // The open volume, or null.
    VolumeContext* context() const { return open_ ? context_.get() : nullptr; }
    // The name it was opened by: the path, or the partition's device name.
    const std::string& name() const { return name_; }
    // The partition it was opened with (diskNumber 0 for a volume path).
    const PartitionEntry& partition() const { return partition_; }

private:
    std::unique_ptr<VolumeContext> context_;
    bool called_ = false;  // JFSOpen was called on the context
    bool open_ = false;    // and succeeded
    std::string name_;
    PartitionEntry partition_{};
};

}  // namespace nalo
