// Writing one JFS file to a new file in the current directory: by inode (GetXtree, with
// the inode's dates and read-only bit), or by its path inside the volume (/G).
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>

#include "inode.h"
#include "rescue.h"

namespace rescue {

// Copies regular file `inode` to nameBuffer: 0 when it could not even start, 1 otherwise.
int GetXtree(Rescue& r, std::uint32_t inode);

// Access and modification times of an inode, as utimensat and futimens take them.
inline std::array<struct timespec, 2> TimesOf(const jfs::Dinode& dinode) {
    return {{{static_cast<time_t>(dinode.accessTime), 0}, {static_cast<time_t>(dinode.modifyTime), 0}}};
}

// The /G action: the file at `path` (from the volume's root, "/"-separated).
void FindFile(Rescue& r, const std::string& path);

}  // namespace rescue
