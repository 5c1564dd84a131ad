#include "file_streams.h"

#include <cstring>

#include "tessel.h"

namespace nalo {

std::vector<StreamEntry> StreamsOfFile(VolumeContext* volume, std::uint32_t inode, bool directory) {
    if (directory) return {};
    std::uint32_t count = 4;
    std::vector<StreamEntry> streams(count);
    std::uint32_t code = JFSQueryStreams(volume, inode, 0, streams.data(), &count);
    if (code == ERROR_BUFFER_OVERFLOW && count > streams.size()) {
        streams.resize(count);
        code = JFSQueryStreams(volume, inode, 0, streams.data(), &count);
    }
    if (code != NO_ERROR || count > streams.size()) return {};
    streams.resize(count);
    for (StreamEntry& stream : streams) stream.name[sizeof stream.name - 1] = '\0';
    return streams;
}

std::string StreamFileName(const std::string& file, const StreamEntry& stream) {
    return file + ":" + std::string(stream.name, strnlen(stream.name, sizeof stream.name));
}

}  // namespace nalo
