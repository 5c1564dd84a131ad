#include "directory_records.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "record_order.h"
#include "tessel.h"

namespace nalo {

namespace {

constexpr std::uint32_t kDirectoryBatch = 16;
// A directory that never stops answering full batches is cut here.
constexpr std::uint32_t kMaxDirectoryEntries = 1u << 24;

class TreeWalk {
public:
    TreeWalk(const DirectoryReader& read, const std::function<void(std::size_t)>& progress,
             std::vector<UnreadFolder>* unread)
        : read_(read), progress_(progress), unread_(unread) {}

    void walk(std::uint32_t directory, const std::string& prefix, int depth) {
        if (depth > kMaxTreeDepth || !entered_.insert(directory).second) return;
        DirectoryListing listing = read_(directory);
        if (listing.code != 0 && unread_ != nullptr) unread_->push_back({prefix, listing.code});
        std::vector<FileRecord>& children = listing.records;
        std::stable_sort(children.begin(), children.end(), [](const FileRecord& a, const FileRecord& b) {
            return CompareRecords(a, b, SortKey::Inode, false) < 0;
        });
        for (FileRecord& child : children) {
            std::string path = prefix + child.fileName + (child.isDirectory() ? "/" : "");
            bool enter = child.isDirectory() && child.inode <= UINT32_MAX;
            auto inode = static_cast<std::uint32_t>(child.inode);
            entries_.push_back({path, std::move(child)});
            if (progress_) progress_(entries_.size());
            if (enter) walk(inode, path, depth + 1);
        }
    }

    std::vector<TreeRecord> take() { return std::move(entries_); }

private:
    const DirectoryReader& read_;
    const std::function<void(std::size_t)>& progress_;
    std::vector<UnreadFolder>* unread_;
    std::set<std::uint32_t> entered_;
    std::vector<TreeRecord> entries_;
};

// A record for each named stream of `file`, right after it.
void AppendStreams(VolumeContext* volume, std::vector<FileRecord>& records) {
    const FileRecord file = records.back();
    for (const StreamEntry& stream : StreamsOfFile(volume, static_cast<std::uint32_t>(file.inode), file.isDirectory())) {
        FileRecord named = file;
        named.stream = stream.ordinal;
        named.fileName = StreamFileName(named.fileName, stream);
        named.size = stream.size;
        records.push_back(std::move(named));
    }
}

}  // namespace

std::vector<FileRecord> ReadDirectoryRecords(VolumeContext* volume, std::uint32_t directory, std::uint32_t* code) {
    std::vector<FileEntry> batch(kDirectoryBatch);
    std::vector<FileRecord> children;
    std::uint32_t ignored = 0;
    std::uint32_t& ended = code != nullptr ? *code : ignored;
    ended = NO_ERROR;
    for (std::uint32_t start = 0;;) {
        std::memset(batch.data(), 0, batch.size() * sizeof(FileEntry));
        std::uint32_t count = kDirectoryBatch;
        ended = JFSReadDir(volume, batch.data(), directory, 0, &count, start, 1);
        if (count > kDirectoryBatch) {
            ended = JTE_INTERNAL_ERROR;
            break;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            children.push_back(RecordOfEntry(batch[i]));
            JFSQueryInodeInfo(volume, batch[i].inode, 0, &children.back().info);
            AppendStreams(volume, children);
        }
        if (ended != NO_ERROR) break;
        start += count;
        if (count != kDirectoryBatch || start >= kMaxDirectoryEntries) break;
    }
    return children;
}

std::vector<TreeRecord> WalkTree(const DirectoryReader& read, std::uint32_t top,
                                 const std::function<void(std::size_t)>& progress, std::vector<UnreadFolder>* unread) {
    TreeWalk walk(read, progress, unread);
    walk.walk(top, std::string(), 0);
    return walk.take();
}

}  // namespace nalo
