// The entries of the recovery tree as records: one directory read in batches, and the
// whole tree walked below a folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "file_record.h"
#include "file_streams.h"

namespace nalo {

// What JFSReadDir gives for `directory`, each file followed by its named streams, in the reader's order; reading stops at the
// first failing batch, keeping what it and the batches before it read. `code` (may be
// null) gets that batch's code: not 0 when the directory could not be read whole.
std::vector<FileRecord> ReadDirectoryRecords(VolumeContext* volume, std::uint32_t directory,
                                             std::uint32_t* code = nullptr);

// The same a batch at a time: `each` gets every batch's records as they are read; the
// listing's code as `code` above.
using RecordBatchSink = std::function<void(std::vector<FileRecord>& batch)>;
std::uint32_t ReadDirectoryBatches(VolumeContext* volume, std::uint32_t directory, const RecordBatchSink& each);

// Deeper than any real tree; a damaged one that nests forever is cut here.
inline constexpr int kMaxTreeDepth = 256;

struct TreeRecord {
    std::string path;  // below the walked folder, with a '/' after a folder's name
    FileRecord record;
};

// One directory's records and the code its listing ended with (0: read whole).
struct DirectoryListing {
    DirectoryListing(std::vector<FileRecord> read = {}, std::uint32_t ended = 0)
        : records(std::move(read)), code(ended) {}
    std::vector<FileRecord> records;
    std::uint32_t code = 0;
};
using DirectoryReader = std::function<DirectoryListing(std::uint32_t directory)>;

// A folder whose entries could not all be read: its path as TreeRecord gives it ("" for
// the walked folder itself) and its listing's code.
struct UnreadFolder {
    std::string path;
    std::uint32_t code = 0;
};

// Every entry below `top` in the tree's order (folders first, then names), each folder
// followed by its contents. A folder already entered, or one deeper than kMaxTreeDepth,
// is listed but not entered, so a damaged volume whose folders hold each other ends.
// `progress` (may be empty) hears the count after each entry; `unread` (may be null)
// gets every folder not read whole, in the walk's order.
std::vector<TreeRecord> WalkTree(const DirectoryReader& read, std::uint32_t top,
                                 const std::function<void(std::size_t)>& progress = {},
                                 std::vector<UnreadFolder>* unread = nullptr);

// The same walk handing each entry on as it meets it, holding only the folders on the
// way down: a folder's records stay in memory up to a bound, beyond it in sorted runs of
// a temporary file (SortedRecords), so a listing of any size streams in flat memory.
// `visit` gets the entry's path (as TreeRecord's) and its record, before a folder's
// contents. The order, the folders entered and `unread` are WalkTree's.
using FolderReader = std::function<std::uint32_t(std::uint32_t directory, const RecordBatchSink& each)>;
using TreeVisitor = std::function<void(const std::string& path, FileRecord& record)>;
void StreamTree(const FolderReader& read, std::uint32_t top, const TreeVisitor& visit,
                std::vector<UnreadFolder>* unread = nullptr);

// The folders of an open volume for StreamTree: ReadDirectoryBatches.
FolderReader VolumeFolders(VolumeContext* volume);

}  // namespace nalo
