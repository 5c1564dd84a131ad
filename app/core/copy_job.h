// One save of the deleted-file list's selection: the copying work (one file, several
// files, directory trees) and the figures its progress display reads. Plain C++: the
// copying worker runs `CopyFiles()` on its thread (which ends the copied files on one of
// its own, FileFinisher), the progress worker reads `figures()` on another after each post
// of the event semaphore.
#pragma once

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "cancel_request.h"
#include "copy_progress.h"
#include "directory_records.h"
#include "file_finisher.h"
#include "save_items.h"
#include "saved_names.h"
#include "volume_records.h"

namespace nalo {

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
    ProgressFigures figures() const { return progress_.figures(); }

private:
    class Count;
    class TreeCopy;
    // Where a file or folder goes: the folder's path and its path below the destination.
    struct Place {
        std::string folder;
        std::string relative;
        int descriptor = AT_FDCWD;  // the folder while a tree walk holds it open; else found by path
    };

    void copySeveral();
    void copyItem(const SaveItem& item);
    void countTree(std::uint32_t directory);
    // Makes the folder for `item` in `place`: false (and noted) when it cannot be made.
    bool copyDirectoryFolder(const Place& place, const SaveItem& item, Place& made);
    void copyTree(const Place& place, std::uint32_t directory);
    void copyToNewFile(const Place& place, const SaveItem& item);
    void copySingle();
    void passLink(const Place& place, const SaveItem& item);
    void noteNotStarted(const std::string& path);
    // Notes a name the save gave that is not the volume's.
    void noteName(const Place& place, const SaveItem& item, const std::string& wanted, const std::string& made);
    // The folder under the destination that stands for `originalFolder`, made by this
    // save (never one that was there before): 0, or the code of a folder not made.
    std::uint32_t recreatedFolder(const std::string& originalFolder, Place& place);
    // A copied file whose end the finisher has not reported yet.
    struct Copied {
        std::string path;
        std::string relative;
        std::uint32_t recoverable;  // percent; 100 for a file copied as a whole
        bool inHandAtAbort;
    };
    // Copies into an open descriptor and hands it to the finisher, which closes it; the
    // copy is kept, or marked as incomplete, once its end is known.
    void copyInto(int fd, const std::string& path, const std::string& relative, const SaveItem& item);
    void noteEnded(const std::vector<EndedFile>& ended);
    void noteEnded(const Copied& copied, const EndedFile& ended);
    // Waits for the end of every file copied so far and notes it.
    void settle();
    void fail(const std::string& relative, std::uint32_t code, const std::string& keptAs = {});
    void beginFile(const SaveItem& item);
    void endFile(const SaveItem& item, bool whole);
    DirectoryListing readListing(std::uint32_t directory);
    // The listing the count kept, or the directory read again.
    DirectoryListing takeListing(std::uint32_t directory);
    bool stopping() const { return cancel_.requested(); }
    void finish();

    VolumeContext* volume_;
    std::uint32_t semaphore_;
    std::string destination_;
    std::vector<SaveItem> items_;
    bool recoveryMode_;
    bool ntfs_ = false;
    Observer observer_;
    SaveOutcome outcome_;
    std::unordered_map<std::uint32_t, DirectoryListing> listings_;
    // Original folder → its place as made here.
    std::unordered_map<std::string, Place> recreated_;
    std::size_t listedEntries_ = 0;

    CancelRequest cancel_;
    std::atomic<bool> ended_{false};
    mutable std::mutex endMutex_;
    mutable std::condition_variable endSignal_;
    CopyProgress progress_;
    std::deque<Copied> copied_;
    FileFinisher finisher_;  // last: its thread ends before the rest goes
};

}  // namespace nalo
