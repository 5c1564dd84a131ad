#include "file_streams.h"

#include <cstring>

#include "tessel.h"

namespace nalo {

std::vector<StreamEntry> StreamsOfFile(VolumeContext* volume, std::uint32_t inode, bool directory) {
    if (directory) return {};
    // Asked with no room first: most files have no stream, and a record for each would
    // cost a kilobyte to clear.
    std::uint32_t count = 0;
    std::uint32_t code = JFSQueryStreams(volume, inode, 0, nullptr, &count);
    if (code != ERROR_BUFFER_OVERFLOW || count == 0) return {};
    std::vector<StreamEntry> streams(count);
    code = JFSQueryStreams(volume, inode, 0, streams.data(), &count);
    if (code != NO_ERROR || count > streams.size()) return {};
    streams.resize(count);
    for (StreamEntry& stream : streams) stream.name[sizeof stream.name - 1] = '\0';
    return streams;
}

std::string StreamFileName(const std::string& file, const StreamEntry& stream) {
    return file + ":" + std::string(stream.name, strnlen(stream.name, sizeof stream.name));
}

}  // namespace nalo
