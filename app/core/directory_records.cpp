#include "directory_records.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "record_order.h"
#include "sorted_records.h"
#include "tessel.h"

namespace nalo {

namespace {

constexpr std::uint32_t kDirectoryBatch = 16;
// A directory that never stops answering full batches is cut here.
constexpr std::uint32_t kMaxDirectoryEntries = 1u << 24;

int TreeOrder(const FileRecord& a, const FileRecord& b) { return CompareRecords(a, b, SortKey::Inode, false); }

class TreeWalk {
public:
    TreeWalk(const FolderReader& read, const TreeVisitor& visit, std::vector<UnreadFolder>* unread)
        : read_(read), visit_(visit), unread_(unread) {}

    void walk(std::uint32_t directory, const std::string& prefix, int depth) {
        if (depth > kMaxTreeDepth || !entered_.insert(directory).second) return;
        SortedRecords& children = level(depth);
        std::uint32_t code = read_(directory, [&children](std::vector<FileRecord>& batch) {
            for (FileRecord& record : batch) children.add(std::move(record));
        });
        children.finish();
        if (code != 0 && unread_ != nullptr) unread_->push_back({prefix, code});
        std::string path;  // one text for every entry: its room is made once
        while (FileRecord* child = children.next()) {
            path.assign(prefix).append(child->fileName);
            if (child->isDirectory()) path += '/';
            bool enter = child->isDirectory() && child->inode <= UINT32_MAX;
            auto inode = static_cast<std::uint32_t>(child->inode);
            visit_(path, *child);
            if (enter) walk(inode, path, depth + 1);
        }
        // A run of the temporary file that could not be read back lost the entries after it.
        if (code == 0 && children.failure() != 0 && unread_ != nullptr) unread_->push_back({prefix, children.failure()});
    }

private:
    SortedRecords& level(int depth) {
        while (levels_.size() <= static_cast<std::size_t>(depth)) levels_.push_back(std::make_unique<SortedRecords>(TreeOrder));
        levels_[static_cast<std::size_t>(depth)]->reset();
        return *levels_[static_cast<std::size_t>(depth)];
    }

    const FolderReader& read_;
    const TreeVisitor& visit_;
    std::vector<std::unique_ptr<SortedRecords>> levels_;
    std::vector<UnreadFolder>* unread_;
    std::set<std::uint32_t> entered_;
};

// A record for each named stream of `file`, right after it.
void AppendStreams(VolumeContext* volume, std::vector<FileRecord>& records) {
    const std::vector<StreamEntry> streams =
        StreamsOfFile(volume, static_cast<std::uint32_t>(records.back().inode), records.back().isDirectory());
    if (streams.empty()) return;
    const FileRecord file = records.back();
    for (const StreamEntry& stream : streams) {
        FileRecord named = file;
        named.stream = stream.ordinal;
        named.fileName = StreamFileName(named.fileName, stream);
        named.size = stream.size;
        records.push_back(std::move(named));
    }
}

}  // namespace

std::uint32_t ReadDirectoryBatches(VolumeContext* volume, std::uint32_t directory, const RecordBatchSink& each) {
    std::vector<FileEntry> batch(kDirectoryBatch);
    std::vector<FileRecord> children;
    std::uint32_t ended = NO_ERROR;
    for (std::uint32_t start = 0;;) {
        std::memset(batch.data(), 0, batch.size() * sizeof(FileEntry));
        std::uint32_t count = kDirectoryBatch;
        ended = JFSReadDir(volume, batch.data(), directory, 0, &count, start, 1);
        if (count > kDirectoryBatch) return JTE_INTERNAL_ERROR;
        children.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            children.push_back(RecordOfEntry(batch[i]));
            JFSQueryInodeInfo(volume, batch[i].inode, 0, &children.back().info);
            AppendStreams(volume, children);
        }
        if (!children.empty()) each(children);
        if (ended != NO_ERROR) return ended;
        start += count;
        if (count != kDirectoryBatch || start >= kMaxDirectoryEntries) return ended;
    }
}

std::vector<FileRecord> ReadDirectoryRecords(VolumeContext* volume, std::uint32_t directory, std::uint32_t* code) {
    std::vector<FileRecord> children;
    std::uint32_t ended = ReadDirectoryBatches(volume, directory, [&children](std::vector<FileRecord>& batch) {
        std::move(batch.begin(), batch.end(), std::back_inserter(children));
    });
    if (code != nullptr) *code = ended;
    return children;
}

FolderReader VolumeFolders(VolumeContext* volume) {
    return [volume](std::uint32_t directory, const RecordBatchSink& each) {
        return ReadDirectoryBatches(volume, directory, each);
    };
}

void StreamTree(const FolderReader& read, std::uint32_t top, const TreeVisitor& visit,
                std::vector<UnreadFolder>* unread) {
    TreeWalk walk(read, visit, unread);
    walk.walk(top, std::string(), 0);
}

std::vector<TreeRecord> WalkTree(const DirectoryReader& read, std::uint32_t top,
                                 const std::function<void(std::size_t)>& progress, std::vector<UnreadFolder>* unread) {
    std::vector<TreeRecord> entries;
    FolderReader folders = [&read](std::uint32_t directory, const RecordBatchSink& each) {
        DirectoryListing listing = read(directory);
        if (!listing.records.empty()) each(listing.records);
        return listing.code;
    };
    StreamTree(folders, top, [&](const std::string& path, FileRecord& record) {
        entries.push_back({path, std::move(record)});
        if (progress) progress(entries.size());
    }, unread);
    return entries;
}

}  // namespace nalo
