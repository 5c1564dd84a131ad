// The entries of a volume's folders as records: one directory read in batches, and the
// one bounded walk of the tree below a folder that listings, extractions and saves share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "file_record.h"
#include "file_streams.h"

namespace nalo {

// What JFSReadDir gives for `directory`, each file followed by its named streams, in the
// reader's order; reading stops at the first failing batch, keeping what it and the
// batches before it read. `code` (may be null) gets that batch's code: not 0 when the
// directory could not be read whole. On an NTFS volume (`ntfs`) the root's listing leaves
// out the volume's own metadata files (records 0 to 15, $Extend and all it holds among
// them): they are no user's files and cannot be saved as files.
std::vector<FileRecord> ReadDirectoryRecords(VolumeContext* volume, std::uint32_t directory,
                                             std::uint32_t* code = nullptr, bool ntfs = false);

// The same a batch at a time: `each` gets every batch's records as they are read; the
// listing's code as `code` above.
using RecordBatchSink = std::function<void(std::vector<FileRecord>& batch)>;
std::uint32_t ReadDirectoryBatches(VolumeContext* volume, std::uint32_t directory, const RecordBatchSink& each,
                                   bool ntfs = false);

// Records below this one are NTFS's own metadata files.
inline constexpr std::uint64_t kFirstNtfsFileRecord = 16;

// A symbolic link: the volume keeps its type in the mode. Its target is text that is
// never followed; a save does not write it as a file.
bool IsSymbolicLink(const FileRecord& record);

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
// A folder's records handed on a batch at a time; the code its listing ended with.
using FolderReader = std::function<std::uint32_t(std::uint32_t directory, const RecordBatchSink& each)>;

// A folder whose entries could not all be read: its path as TreeRecord gives it ("" for
// the walked folder itself) and its listing's code.
struct UnreadFolder {
    std::string path;
    std::uint32_t code = 0;
};

// What a walk does with what it meets. Each folder's entries come in the tree's order
// (folders first, then names); a folder is entered right after it was visited.
class TreeVisitor {
public:
    virtual ~TreeVisitor() = default;
    // An entry (the visitor may take its record); for a folder, true enters it (then
    // `left` follows its contents).
    virtual bool visit(TreeRecord& entry) = 0;
    virtual void left(const TreeRecord& /*folder*/) {}
    // In place of `visit`, a folder the walk will not enter: entered already, too deep,
    // or without an inode number.
    virtual void refused(TreeRecord& /*folder*/) {}
    // A folder (the walked one is "") whose listing ended with a code.
    virtual void unread(const UnreadFolder& /*folder*/) {}
    // The rest of a folder's entries the walk passes by once this says so.
    virtual void passed(const TreeRecord& /*entry*/) {}
    virtual bool stopping() const { return false; }
};

// Walks the tree below `top`, holding only the folders on the way down: a folder's
// records stay in memory up to a bound, beyond it in sorted runs of a temporary file
// (SortedRecords), so a walk of any size runs in flat memory. A folder already entered,
// or one deeper than kMaxTreeDepth, is not entered, so a damaged volume whose folders
// hold each other ends.
void VisitTree(const FolderReader& read, std::uint32_t top, TreeVisitor& visitor);
void VisitTree(const DirectoryReader& read, std::uint32_t top, TreeVisitor& visitor);

// Every entry below `top`, each folder followed by its contents (see VisitTree); a
// folder not entered is listed all the same.
// `progress` (may be empty) hears the count after each entry; `unread` (may be null)
// gets every folder not read whole, in the walk's order.
std::vector<TreeRecord> WalkTree(const DirectoryReader& read, std::uint32_t top,
                                 const std::function<void(std::size_t)>& progress = {},
                                 std::vector<UnreadFolder>* unread = nullptr);

// The same walk handing each entry on as it meets it: `visit` gets the entry's path (as
// TreeRecord's) and its record, before a folder's contents. The order, the folders
// entered and `unread` are WalkTree's.
using EntryVisitor = std::function<void(const std::string& path, FileRecord& record)>;
void StreamTree(const FolderReader& read, std::uint32_t top, const EntryVisitor& visit,
                std::vector<UnreadFolder>* unread = nullptr);

// The folders of an open volume for StreamTree: ReadDirectoryBatches.
FolderReader VolumeFolders(VolumeContext* volume, bool ntfs = false);

}  // namespace nalo
