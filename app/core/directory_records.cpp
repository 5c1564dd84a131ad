#include "directory_records.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>
#include <set>

#include "language.h"
#include "record_order.h"
#include "sorted_records.h"
#include "tessel.h"

namespace nalo {

namespace {

constexpr std::uint32_t kDirectoryBatch = 16;
// A directory that never stops answering full batches is cut here.
constexpr std::uint32_t kMaxDirectoryEntries = 1u << 24;
constexpr std::uint32_t kRootDirectory = 2;

int TreeOrder(const FileRecord& a, const FileRecord& b) { return CompareRecords(a, b, SortKey::Inode, false); }

// What the walk hands each entry to: its path, its record where it lies (to use or move
// from before the next entry) and the level of folders it is on (0: in the top).
class EntrySink {
public:
    virtual ~EntrySink() = default;
    virtual bool visit(const std::string& path, FileRecord& record, int depth) = 0;
    virtual void left(int /*depth*/) {}
    virtual void refused(const std::string& path, FileRecord& record, int depth) = 0;
    virtual void unread(const UnreadFolder& folder) = 0;
    virtual void passed(const std::string& /*path*/, FileRecord& /*record*/, int /*depth*/) {}
    virtual bool stopping() const { return false; }
};

class Walk {
public:
    Walk(const FolderReader& read, EntrySink& sink) : read_(read), sink_(sink) {}

    // The top counts as entered, so a folder inside it that names it again is refused.
    void start(std::uint32_t top) {
        entered_.insert(top);
        walk(top, std::string(), 0);
    }

private:
    void walk(std::uint32_t directory, const std::string& prefix, int depth) {
        SortedRecords& children = level(depth);
        std::uint32_t code = read_(directory, [&children](std::vector<FileRecord>& batch) {
            for (FileRecord& record : batch) children.add(std::move(record));
        });
        children.finish();
        if (code != 0) sink_.unread({prefix, code});
        std::string path;  // one for every entry of the folder: its room is made once
        while (FileRecord* child = children.next()) {
            const bool folder = child->isDirectory();
            path.assign(prefix).append(child->fileName);
            if (folder) path += '/';
            if (sink_.stopping()) {
                sink_.passed(path, *child, depth);
            } else if (!folder) {
                sink_.visit(path, *child, depth);
            } else if (!enterable(child->inode, depth + 1)) {
                sink_.refused(path, *child, depth);
            } else {
                const auto inode = static_cast<std::uint32_t>(child->inode);
                if (!sink_.visit(path, *child, depth)) continue;
                entered_.insert(inode);
                walk(inode, path, depth + 1);
                sink_.left(depth);
            }
        }
        // A run of the temporary file that could not be read back lost the entries after it.
        if (code == 0 && children.failure() != 0) sink_.unread({prefix, children.failure()});
    }

    // A walk reuses one sorter per level of folders rather than growing one per folder.
    SortedRecords& level(int depth) {
        while (levels_.size() <= static_cast<std::size_t>(depth)) levels_.push_back(std::make_unique<SortedRecords>(TreeOrder));
        levels_[static_cast<std::size_t>(depth)]->reset();
        return *levels_[static_cast<std::size_t>(depth)];
    }

    bool enterable(std::uint64_t inode, int depth) const {
        return inode != 0 && inode <= UINT32_MAX && depth <= kMaxTreeDepth && entered_.count(inode) == 0;
    }

    const FolderReader& read_;
    EntrySink& sink_;
    std::vector<std::unique_ptr<SortedRecords>> levels_;
    std::set<std::uint64_t> entered_;
};

// A TreeVisitor's walk: each entry as a TreeRecord of its level, which keeps a folder's
// until the walk has left it.
class TreeVisitorSink : public EntrySink {
public:
    explicit TreeVisitorSink(TreeVisitor& visitor) : visitor_(visitor) {}
    bool visit(const std::string& path, FileRecord& record, int depth) override {
        return visitor_.visit(entry(path, record, depth));
    }
    void left(int depth) override { visitor_.left(entries_[static_cast<std::size_t>(depth)]); }
    void refused(const std::string& path, FileRecord& record, int depth) override {
        visitor_.refused(entry(path, record, depth));
    }
    void unread(const UnreadFolder& folder) override { visitor_.unread(folder); }
    void passed(const std::string& path, FileRecord& record, int depth) override {
        visitor_.passed(entry(path, record, depth));
    }
    bool stopping() const override { return visitor_.stopping(); }

private:
    TreeRecord& entry(const std::string& path, FileRecord& record, int depth) {
        while (entries_.size() <= static_cast<std::size_t>(depth)) entries_.emplace_back();
        TreeRecord& entry = entries_[static_cast<std::size_t>(depth)];
        entry.path.assign(path);
        entry.record = std::move(record);
        return entry;
    }

    TreeVisitor& visitor_;
    std::deque<TreeRecord> entries_;  // by level; a deque keeps each where it is as it grows
};

// Hands each entry the walk meets to a function where it lies, a folder not entered too.
class EntryHandler : public EntrySink {
public:
    EntryHandler(const EntryVisitor& visit, std::vector<UnreadFolder>* unread) : visit_(visit), unread_(unread) {}
    bool visit(const std::string& path, FileRecord& record, int /*depth*/) override {
        visit_(path, record);
        return true;
    }
    void refused(const std::string& path, FileRecord& record, int /*depth*/) override { visit_(path, record); }
    void unread(const UnreadFolder& folder) override {
        if (unread_ != nullptr) unread_->push_back(folder);
    }

private:
    const EntryVisitor& visit_;
    std::vector<UnreadFolder>* unread_;
};

FolderReader FromListings(const DirectoryReader& read) {
    return [&read](std::uint32_t directory, const RecordBatchSink& each) {
        DirectoryListing listing = read(directory);
        if (!listing.records.empty()) each(listing.records);
        return listing.code;
    };
}

// The batch's records, the first `used` of them: the slots after them keep what the last
// batch left, so that most records are assigned over rather than made anew.
class BatchRecords {
public:
    FileRecord& next() {
        if (used_ == records_.size()) records_.emplace_back();
        return records_[used_++];
    }
    // The next record made by `make` where it lies, in place of what the slot held
    // (neither a copy nor a move of the record made).
    template <typename Make>
    void emplace(Make make) {
        FileRecord& slot = next();
        std::destroy_at(&slot);
        ::new (static_cast<void*>(&slot)) FileRecord(make());
    }
    FileRecord& last() { return records_[used_ - 1]; }
    void clear() { used_ = 0; }
    bool empty() const { return used_ == 0; }
    // The records made since clear, as the sink gets them.
    std::vector<FileRecord>& made() {
        records_.resize(used_);
        return records_;
    }

private:
    std::vector<FileRecord> records_;
    std::size_t used_ = 0;
};

// A record for each named stream of the last file, right after it.
void AppendStreams(VolumeContext* volume, BatchRecords& records) {
    const std::vector<StreamEntry> streams =
        StreamsOfFile(volume, static_cast<std::uint32_t>(records.last().inode), records.last().isDirectory());
    if (streams.empty()) return;
    const FileRecord file = records.last();
    for (const StreamEntry& stream : streams) {
        FileRecord& named = records.next();
        named = file;
        named.stream = stream.ordinal;
        named.fileName = StreamFileName(file.fileName, stream);
        named.size = stream.size;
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

std::uint32_t ReadDirectoryBatches(VolumeContext* volume, std::uint32_t directory, const RecordBatchSink& each,
                                   bool ntfs) {
    // Made cleared once: a reader clears each entry it fills, and only those are read.
    std::vector<FileEntry> batch(kDirectoryBatch);
    BatchRecords children;
    for (std::uint32_t start = 0;;) {
        std::uint32_t count = kDirectoryBatch;
        const std::uint32_t ended = JFSReadDir(volume, batch.data(), directory, 0, &count, start, 1);
        if (count > kDirectoryBatch) return JTE_INTERNAL_ERROR;
        children.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            if (ntfs && IsNtfsMetadata(directory, batch[i])) continue;
            children.emplace([&] { return RecordOfListedEntry(volume, batch[i]); });
            AppendStreams(volume, children);
        }
        if (!children.empty()) each(children.made());
        if (ended != NO_ERROR) return ended;
        start += count;
        if (count != kDirectoryBatch || start >= kMaxDirectoryEntries) return ended;
    }
}

std::vector<FileRecord> ReadDirectoryRecords(VolumeContext* volume, std::uint32_t directory, std::uint32_t* code,
                                             bool ntfs) {
    std::vector<FileRecord> children;
    const std::uint32_t ended = ReadDirectoryBatches(
        volume, directory,
        [&children](std::vector<FileRecord>& batch) { std::move(batch.begin(), batch.end(), std::back_inserter(children)); },
        ntfs);
    if (code != nullptr) *code = ended;
    return children;
}

FolderReader VolumeFolders(VolumeContext* volume, bool ntfs) {
    return [volume, ntfs](std::uint32_t directory, const RecordBatchSink& each) {
        return ReadDirectoryBatches(volume, directory, each, ntfs);
    };
}

void VisitTree(const FolderReader& read, std::uint32_t top, TreeVisitor& visitor) {
    TreeVisitorSink sink(visitor);
    Walk(read, sink).start(top);
}

void VisitTree(const DirectoryReader& read, std::uint32_t top, TreeVisitor& visitor) {
    VisitTree(FromListings(read), top, visitor);
}

void StreamTree(const FolderReader& read, std::uint32_t top, const EntryVisitor& visit,
                std::vector<UnreadFolder>* unread) {
    EntryHandler handler(visit, unread);
    Walk(read, handler).start(top);
}

std::vector<TreeRecord> WalkTree(const DirectoryReader& read, std::uint32_t top,
                                 const std::function<void(std::size_t)>& progress, std::vector<UnreadFolder>* unread) {
    std::vector<TreeRecord> entries;
    StreamTree(FromListings(read), top, [&](const std::string& path, FileRecord& record) {
        entries.push_back({path, std::move(record)});
        if (progress) progress(entries.size());
    }, unread);
    return entries;
}

}  // namespace nalo
