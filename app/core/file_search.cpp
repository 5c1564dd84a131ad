#include "file_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tessel.h"

namespace nalo {

bool FindBytes(std::span<const std::uint8_t> data, std::span<const std::uint8_t> pattern) {
    if (data.size() < pattern.size()) return false;
    if (pattern.empty()) return true;
    return std::search(data.begin(), data.end(), pattern.begin(), pattern.end()) != data.end();
}

void UpperCaseBytes(std::span<std::uint8_t> bytes) {
    for (std::uint8_t& byte : bytes)
        if (byte >= 'a' && byte <= 'z') byte = static_cast<std::uint8_t>(byte - 'a' + 'A');
}

bool SearchFileContents(VolumeContext* volume, std::uint64_t inode, const std::string& text, bool matchCase,
                        const std::atomic<bool>& abort) {
    std::vector<std::uint8_t> pattern(text.begin(), text.end());
    if (!matchCase) UpperCaseBytes(pattern);
    // A text as long as a chunk could never move the offset forward.
    if (pattern.size() >= kSearchChunkSize) return false;
    std::vector<std::uint8_t> buffer(kSearchChunkSize);
    std::uint64_t offset = 0;
    while (!abort.load()) {
        std::uint32_t length = kSearchChunkSize;
        // The reserved word of a read chooses the stream: 0 is the file's unnamed data.
        if (JFSRead(volume, static_cast<std::uint32_t>(inode), 0, offset, buffer.data(), &length) != 0)
            return false;
        length = std::min(length, kSearchChunkSize);
        std::span<std::uint8_t> chunk(buffer.data(), length);
        if (!matchCase) UpperCaseBytes(chunk);
        if (FindBytes(chunk, pattern)) return true;
        if (length < kSearchChunkSize) return false;
        offset += length - pattern.size();
    }
    return false;
}

}  // namespace nalo
