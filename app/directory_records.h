// The entries of the recovery tree as records: one directory read in batches, and the
// whole tree walked below a folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "file_record.h"

namespace nalo {

// What JFSReadDir gives for `directory`, in the reader's order; reading stops at the
// first failing batch, keeping what came before it, and leaves its code in `failure`
// (when given; 0 when the directory was read whole).
std::vector<FileRecord> ReadDirectoryRecords(VolumeContext* volume, std::uint32_t directory,
                                             std::uint32_t* failure = nullptr);

// Deeper than any real tree; a damaged one that nests forever is cut here.
inline constexpr int kMaxTreeDepth = 256;

struct TreeRecord {
    std::string path;  // below the walked folder, with a '/' after a folder's name
    FileRecord record;
};

using DirectoryReader = std::function<std::vector<FileRecord>(std::uint32_t directory)>;

// Every entry below `top` in the tree's order (folders first, then names), each folder
// followed by its contents. A folder already entered, or one deeper than kMaxTreeDepth,
// is listed but not entered, so a damaged volume whose folders hold each other ends.
// `progress` (may be empty) hears the count after each entry.
std::vector<TreeRecord> WalkTree(const DirectoryReader& read, std::uint32_t top,
                                 const std::function<void(std::size_t)>& progress = {});

}  // namespace nalo
