// Opening what a user names on a command line: a volume (a partition device, an image of
// one volume) or partition N of a whole disk (a disk device, a disk image), numbered as
// lsblk numbers them. For every program of the suite that takes a path and --partition N.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tessel.h"

namespace tessel {

struct PathVolumeResult {
    std::uint32_t code = 0;      // 0, JFSOpen's code, or the choice's (87, 26, ...)
    bool wholeDisk = false;      // the path is a whole disk and no partition was chosen
    std::string message;         // not empty when code is not 0 and the library's text would not say it
};

// JFSOpen of `path`, or of its partition `partition`, into a zeroed context. A whole disk
// without `partition` is not opened: the result says so and lists its partitions with the
// option that opens each. Close the context with JFSClose whatever the result.
PathVolumeResult OpenPathVolume(const std::string& path, std::optional<std::uint32_t> partition,
                                VolumeContext* volume);

// The partition entry of `partition` of `path` for VolumeContext.partition (JFSOpen with
// `path` then opens it), or the same answer as OpenPathVolume when it cannot be chosen.
// Without `partition` the entry is all zero: the path is opened as it is.
PathVolumeResult ChoosePathVolume(const std::string& path, std::optional<std::uint32_t> partition,
                                  PartitionEntry& entry);

}  // namespace tessel
