#include "directory_records.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "command_ids.h"
#include "language.h"
#include "record_order.h"
#include "tessel.h"

namespace nalo {

namespace {

constexpr std::uint32_t kDirectoryBatch = 16;
// A directory that never stops answering full batches is cut here.
constexpr std::uint32_t kMaxDirectoryEntries = 1u << 24;
constexpr std::uint32_t kRootDirectory = 2;

class Walk {
public:
    Walk(const DirectoryReader& read, TreeVisitor& visitor) : read_(read), visitor_(visitor) {}

    // The top counts as entered, so a folder inside it that names it again is refused.
    void start(std::uint32_t top) {
        entered_.insert(top);
        walk(top, std::string(), 0);
    }

private:
    void walk(std::uint32_t directory, const std::string& prefix, int depth) {
        DirectoryListing listing = read_(directory);
        if (listing.code != 0) visitor_.unread({prefix, listing.code});
        std::vector<FileRecord>& children = listing.records;
        std::stable_sort(children.begin(), children.end(), [](const FileRecord& a, const FileRecord& b) {
            return CompareRecords(a, b, kSortInode, false) < 0;
        });
        for (std::size_t i = 0; i < children.size(); ++i) {
            TreeRecord entry{prefix + children[i].fileName + (children[i].isDirectory() ? "/" : ""),
                             std::move(children[i])};
            if (visitor_.stopping()) {
                visitor_.passed(entry);
            } else if (!entry.record.isDirectory()) {
                visitor_.visit(entry);
            } else if (!enterable(entry.record.inode, depth + 1)) {
                visitor_.refused(entry);
            } else if (visitor_.visit(entry)) {
                entered_.insert(entry.record.inode);
                walk(static_cast<std::uint32_t>(entry.record.inode), entry.path, depth + 1);
                visitor_.left(entry);
            }
        }
    }

    bool enterable(std::uint64_t inode, int depth) const {
        return inode != 0 && inode <= UINT32_MAX && depth <= kMaxTreeDepth && entered_.count(inode) == 0;
    }

    const DirectoryReader& read_;
    TreeVisitor& visitor_;
    std::set<std::uint64_t> entered_;
};

// Collects what the walk meets, for a listing.
class Collector : public TreeVisitor {
public:
    Collector(const std::function<void(std::size_t)>& progress, std::vector<UnreadFolder>* unread)
        : progress_(progress), unread_(unread) {}
    bool visit(const TreeRecord& entry) override {
        entries_.push_back(entry);
        if (progress_) progress_(entries_.size());
        return true;
    }
    // A folder the walk does not enter is listed all the same.
    void refused(const TreeRecord& folder) override { visit(folder); }
    void unread(const UnreadFolder& folder) override {
        if (unread_ != nullptr) unread_->push_back(folder);
    }
    std::vector<TreeRecord> take() { return std::move(entries_); }

private:
    const std::function<void(std::size_t)>& progress_;
    std::vector<UnreadFolder>* unread_;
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

// The volume's own files sit in the NTFS root under record numbers below 16; $Extend
// (record 11) holds the rest of them, so leaving it out leaves them all out.
bool IsNtfsMetadata(std::uint32_t directory, const FileEntry& entry) {
    return directory == kRootDirectory && entry.inode < kFirstNtfsFileRecord;
}

FileRecord RecordOfListedEntry(VolumeContext* volume, const FileEntry& entry) {
    FileRecord record = RecordOfEntry(entry);
    JFSQueryInodeInfo(volume, entry.inode, 0, &record.info);
    if (IsSymbolicLink(record)) {
        record.type = GetTextString("FSP_SYMBOLIC_LINK").str();
        record.noData = true;
        record.icon = IconIndex::NoData;
    }
    return record;
}

}  // namespace

bool IsSymbolicLink(const FileRecord& record) {
    return (record.info.kept & INODE_INFO_MODE) != 0 && S_ISLNK(record.info.mode);
}

std::vector<FileRecord> ReadDirectoryRecords(VolumeContext* volume, std::uint32_t directory, std::uint32_t* code,
                                             bool ntfs) {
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
            if (ntfs && IsNtfsMetadata(directory, batch[i])) continue;
            children.push_back(RecordOfListedEntry(volume, batch[i]));
            AppendStreams(volume, children);
        }
        if (ended != NO_ERROR) break;
        start += count;
        if (count != kDirectoryBatch || start >= kMaxDirectoryEntries) break;
    }
    return children;
}

void VisitTree(const DirectoryReader& read, std::uint32_t top, TreeVisitor& visitor) {
    Walk(read, visitor).start(top);
}

std::vector<TreeRecord> WalkTree(const DirectoryReader& read, std::uint32_t top,
                                 const std::function<void(std::size_t)>& progress, std::vector<UnreadFolder>* unread) {
    Collector collector(progress, unread);
    VisitTree(read, top, collector);
    return collector.take();
}

}  // namespace nalo
