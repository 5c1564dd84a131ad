/*
 * Reads one folder in fixed batches through JFSReadDir and turns each entry into a record, and
 * walks a whole tree depth first through whatever reader function it is handed. The walk knows
 * nothing of volumes: a caller binds ReadDirectoryRecords, or another source, to the reader. Its
 * state, the set of entered folders and the growing result, belongs to one object that serves a
 * single walk and is emptied by take().
 */
#include "directory_records.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "command_ids.h"
#include "record_order.h"
#include "tessel.h"

namespace nalo {

namespace {

constexpr std::uint32_t kDirectoryBatch = 16;
// A directory that never stops answering full batches is cut here.
constexpr std::uint32_t kMaxDirectoryEntries = 1u << 24;

class TreeWalk {
public:
    TreeWalk(const DirectoryReader& read, const std::function<void(std::size_t)>& progress)
        : read_(read), progress_(progress) {}

    void walk(std::uint32_t directory, const std::string& prefix, int depth) {
        // The depth is tested first, so a folder refused for its depth is not marked as entered
        // and can still be read by a shorter path.
        if (depth > kMaxTreeDepth || !entered_.insert(directory).second) return;
        std::vector<FileRecord> children = read_(directory);
        std::stable_sort(children.begin(), children.end(), [](const FileRecord& a, const FileRecord& b) {
            return CompareRecords(a, b, kSortInode, false) < 0;
        });
        for (FileRecord& child : children) {
            std::string path = prefix + child.fileName + (child.isDirectory() ? "/" : "");
            // A number above 32 bits would be cut by the cast below and lead into some other
            // folder, so such an entry is listed only.
            bool enter = child.isDirectory() && child.inode <= UINT32_MAX;
            auto inode = static_cast<std::uint32_t>(child.inode);
            // The record is moved away here, which is why enter and inode are taken from it
            // beforehand.
            entries_.push_back({path, std::move(child)});
            if (progress_) progress_(entries_.size());
            if (enter) walk(inode, path, depth + 1);
        }
    }

    std::vector<TreeRecord> take() { return std::move(entries_); }

private:
    const DirectoryReader& read_;
    const std::function<void(std::size_t)>& progress_;
    std::set<std::uint32_t> entered_;
    std::vector<TreeRecord> entries_;
};

}  // namespace

std::vector<FileRecord> ReadDirectoryRecords(VolumeContext* volume, std::uint32_t directory, std::uint32_t* failure) {
    std::vector<FileEntry> batch(kDirectoryBatch);
    std::vector<FileRecord> children;
    if (failure != nullptr) *failure = 0;
    for (std::uint32_t start = 0;;) {
        std::memset(batch.data(), 0, batch.size() * sizeof(FileEntry));
        std::uint32_t count = kDirectoryBatch;
        std::uint32_t code = JFSReadDir(volume, batch.data(), directory, 0, &count, start, 1);
        // A count above the 16 entries of the batch would make the copying loop read past its end.
        if (code == 0 && count > kDirectoryBatch) code = JTE_INTERNAL_ERROR;
        if (code != 0) {
            if (failure != nullptr) *failure = code;
            break;
        }
        for (std::uint32_t i = 0; i < count; ++i) children.push_back(RecordOfEntry(batch[i]));
        start += count;
        // A batch that is not full is the last: 40 entries come as 16, 16 and 8, while 32 need a
        // third, empty batch to end.
        if (count != kDirectoryBatch || start >= kMaxDirectoryEntries) break;
    }
    return children;
}

std::vector<TreeRecord> WalkTree(const DirectoryReader& read, std::uint32_t top,
                                 const std::function<void(std::size_t)>& progress) {
    TreeWalk walk(read, progress);
    walk.walk(top, std::string(), 0);
    return walk.take();
}

}  // namespace nalo
