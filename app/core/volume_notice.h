// What a user is told about an opened volume before anything else: that its device ends
// before the volume's own size (an image whose copy stopped, a partition smaller than
// its file system), so that the files it cannot give back are not taken for lost.
#pragma once

#include <optional>
#include <string>

#include "volume_records.h"

namespace nalo {

// "The volume is shorter than it says: N of M bytes are there. ..." for a short volume;
// nothing for a whole one.
std::optional<std::string> ShortVolumeNotice(VolumeContext* volume);

}  // namespace nalo
