// The keys the deleted-file list can be ordered by, one column each.
#pragma once

namespace nalo {

enum class SortKey : int {
    Inode,
    FileName,
    Type,
    Size,
    LastWrite,
    LastAccess,
    Creation,
    Flags,
    EaSize,
};

inline constexpr int kSortKeyCount = 9;

}  // namespace nalo
