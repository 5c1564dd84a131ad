// A file's named streams (NTFS file:stream) as the application lists and saves them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "volume_records.h"

namespace nalo {

// The named streams of a file as JFSQueryStreams lists them; none for a folder, or when
// the reader cannot say.
std::vector<StreamEntry> StreamsOfFile(VolumeContext* volume, std::uint32_t inode, bool directory);

// The name a stream is listed and saved under: "file:stream".
std::string StreamFileName(const std::string& file, const StreamEntry& stream);

}  // namespace nalo
