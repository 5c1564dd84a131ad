// One save of the deleted-file list's selection: the copying work (one file, several
// files, directory trees) and the figures its progress display reads. Plain C++: the
// copying worker runs `CopyFiles()` on its thread, the progress worker reads `figures()` on
// another after each post of the event semaphore.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "cancel_request.h"
#include "copy_plan.h"
#include "volume_records.h"

namespace nalo {

// One selected record, as much of it as a save needs.
struct SaveItem {
    std::uint32_t inode = 0;
    std::string name;  // as the volume stores it; made safe when a file is named after it
    std::uint64_t size = 0;
    bool directory = false;
    FileTimes times;
    // The folder a deleted file was in ("/a/b"), set only when a save of several files
    // is to recreate it under the destination; empty: the file goes into the destination.
    std::string originalFolder;
    // Percent of the data still the file's own; `partial`: the user chose to save such a
    // file all the same, zeros where another file took its data, under a name that says so.
    std::uint32_t recoverable = 100;
    bool partial = false;
    std::uint32_t stream = 0;  // a named stream's ordinal (JFSReadAll's reserved word); 0: the file's data
};

// What the selection asks for (the three cases of a save).
enum class SaveKind {
    SingleFile,  // one record that is not a directory: destination is the chosen file
    Tree,        // one directory: its tree goes into the destination folder
    Several,     // several records: one file (or tree) each in the destination folder
};
SaveKind KindOf(const std::vector<SaveItem>& items);

// A file or folder that could not be saved. `path` is relative to the destination
// folder (the file name for a single file); `keptAs` names the incomplete copy kept.
struct SaveFailure {
    std::string path;
    std::uint32_t code = 0;
    std::string keptAs;
};

// A file saved in part: `path` as in SaveFailure, `percent` of its data kept.
struct PartialSave {
    std::string path;
    std::uint32_t percent = 0;
};

struct SaveOutcome {
    std::uint32_t saved = 0;     // files written whole (a partial copy counts: all that is left was written)
    std::uint32_t attempted = 0; // files started (or skipped because they could not be opened)
    std::uint32_t planned = 0;   // files the save counted before it began
    bool aborted = false;
    std::vector<SaveFailure> failures;
    std::vector<PartialSave> partial;
    bool complete() const { return !aborted && failures.empty(); }
};

// What the progress display shows, computed from the job's counters.
struct ProgressFigures {
    std::uint32_t inode = 0;
    std::uint32_t fileIndex = 0;
    std::uint32_t totalFiles = 0;
    int filePercent = 0;
    int totalPercent = 0;
    std::string name;             // the file being written, as the volume names it
    std::uint64_t totalDone = 0;  // bytes written of all files (whole blocks)
    std::uint64_t totalSize = 0;
    bool operator==(const ProgressFigures&) const = default;
};

class CopyJob {
public:
    // Called on the copying thread when a file begins (inode, 1-based index, total
    // files) and when a directory tree is being counted.
    struct Observer {
        std::function<void(std::uint32_t inode, std::uint32_t index, std::uint32_t total)> fileStarted;
        std::function<void()> scanning;
    };

    CopyJob(VolumeContext* volume, std::uint32_t eventSemaphore, std::string destination,
            std::vector<SaveItem> items, bool recoveryMode);

    void setObserver(Observer observer) { observer_ = std::move(observer); }

    // The copying work (the copying worker's body); ends by posting the semaphore.
    SaveOutcome CopyFiles();
    // Abort: the current copy stops, no further file starts.
    void abort();
    bool ended() const { return ended_.load(); }
    // Waits until the copying work has ended, at most `pause`.
    void waitForEnd(std::chrono::milliseconds pause) const;
    bool aborted() const { return cancel_.requested(); }
    ProgressFigures figures() const;

private:
    void CountTree(std::uint32_t directory, unsigned depth);
    void CopyTree(const std::string& folder, const std::string& relative, std::uint32_t directory, unsigned depth);
    void copyDirectory(const std::string& folder, const std::string& relative, const SaveItem& item, unsigned depth);
    void copyToNewFile(const std::string& folder, const std::string& relative, const SaveItem& item);
    void copySingle();
    // The folder under the destination that stands for `originalFolder`, made by this
    // save (never one that was there before): 0, or the code of a folder not made.
    std::uint32_t recreatedFolder(const std::string& originalFolder, std::string& folder, std::string& relative);
    // Copies into an open descriptor, closes it, and keeps or marks what was written.
    void copyInto(int fd, const std::string& path, const std::string& relative, const SaveItem& item);
    void fail(const std::string& relative, std::uint32_t code, const std::string& keptAs = {});
    void beginFile(const SaveItem& item);
    void endFile(const SaveItem& item, bool whole);
    // One directory, read in batches of 16, and the code that ended the reading.
    struct Listing {
        std::vector<SaveItem> entries;
        std::uint32_t code = 0;
    };
    Listing readListing(std::uint32_t directory);
    // The listing the count kept, or the directory read again.
    Listing takeListing(std::uint32_t directory);
    bool stopping() const { return cancel_.requested(); }

    VolumeContext* volume_;
    std::uint32_t semaphore_;
    std::string destination_;
    std::vector<SaveItem> items_;
    bool recoveryMode_;
    Observer observer_;
    SaveOutcome outcome_;
    std::set<std::uint32_t> walked_;  // directories met, so a damaged tree cannot loop
    std::unordered_map<std::uint32_t, Listing> listings_;
    // Original folder → (its path, the path relative to the destination) as made here.
    std::unordered_map<std::string, std::pair<std::string, std::string>> recreated_;
    std::size_t listedEntries_ = 0;

    CancelRequest cancel_;
    std::atomic<bool> ended_{false};
    mutable std::mutex endMutex_;
    mutable std::condition_variable endSignal_;
    mutable std::mutex figuresMutex_;  // the current file's figures change together
    std::string fileName_;  // guarded by figuresMutex_
    std::atomic<bool> fileWhole_{false};
    bool fileCounted_ = false;  // the current file is in filesDoneSize_
    std::atomic<bool> allWhole_{false};
    std::atomic<std::uint32_t> totalFiles_{0};
    std::atomic<std::uint32_t> fileIndex_{0};
    std::atomic<std::uint32_t> fileInode_{0};
    std::atomic<std::uint64_t> fileSize_{0};
    std::atomic<std::uint64_t> totalSize_{0};
    std::atomic<std::uint64_t> filesDoneSize_{0};
    std::uint64_t blockCounter_ = 0;  // written by JFSReadAll on the copying thread
};

}  // namespace nalo
