// Writing one JFS file to a new file in the current directory: by inode (GetXtree, with
// the inode's dates and read-only bit), or by its path inside the volume (/G).
#pragma once

#include <cstdint>
#include <string>

#include "rescue.h"

namespace rescue {

// Copies regular file `inode` to nameBuffer: 0 when it could not even start, 1 otherwise.
int GetXtree(Rescue& r, std::uint32_t inode);

// The /G action: the file at `path` (from the volume's root, "/"-separated).
void FindFile(Rescue& r, const std::string& path);

}  // namespace rescue
