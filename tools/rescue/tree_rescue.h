// The default action: the directory tree below one inode recreated under the current
// directory (or only printed with /D).
#pragma once

#include <cstdint>

#include "dtree.h"
#include "rescue.h"

namespace rescue {

void getfile(Rescue& r, std::uint32_t inode);

// The entries of one leaf (or of a root that is a leaf): 1 ends the directory.
int TestDir(Rescue& r, const jfs::DtreeNode& node);

}  // namespace rescue
