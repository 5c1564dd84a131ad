// The deep search of /U=* (--deep): before the undelete walk, the free space of the
// volume is read for the inodes of extents the inode map released (a folder removed with
// everything in it), as the library's deep scan finds them, and the trees of the removed
// folders are read for their names. The walk then restores those inodes too, under those
// names, in their recreated folders.
#pragma once

#include "rescue.h"

namespace rescue {

void DeepUndelete(Rescue& r);

}  // namespace rescue
