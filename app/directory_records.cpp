#include "directory_records.h"

#include <cstring>

#include "tessel.h"

namespace nalo {

namespace {

constexpr std::uint32_t kDirectoryBatch = 16;
// A directory that never stops answering full batches is cut here.
constexpr std::uint32_t kMaxDirectoryEntries = 1u << 24;

}  // namespace

std::vector<FileRecord> ReadDirectoryRecords(VolumeContext* volume, std::uint32_t directory) {
    std::vector<FileEntry> batch(kDirectoryBatch);
    std::vector<FileRecord> children;
    for (std::uint32_t start = 0;;) {
        std::memset(batch.data(), 0, batch.size() * sizeof(FileEntry));
        std::uint32_t count = kDirectoryBatch;
        if (JFSReadDir(volume, batch.data(), directory, 0, &count, start, 1) != 0 || count > kDirectoryBatch) break;
        for (std::uint32_t i = 0; i < count; ++i) children.push_back(RecordOfEntry(batch[i]));
        start += count;
        if (count != kDirectoryBatch || start >= kMaxDirectoryEntries) break;
    }
    return children;
}

}  // namespace nalo
