/*
 * Copies the chosen items out of the volume and records what became of each. CopyFiles picks a
 * path by the kind of selection; copyInto reads a file through the library, then hands its
 * descriptor and result to finisher_. The final result comes back later, in noteEnded, which
 * matches it by position with the entry waiting in copied_. settle() collects the results still
 * outstanding and has to run before whatever depends on them: the order of the failures, a
 * folder's times, the final totals. abort() only raises the request, which the work tests between
 * its steps.
 */
#include "copy_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "codes.h"
#include "result_codes.h"
#include "semaphores.h"
#include "tessel.h"

namespace nalo {
// The volume must not be null, as its block size is read here. ntfs_ looks at the member items_,
// since the parameter has been moved from by then, so items_ has to be declared before ntfs_.
CopyJob::CopyJob(VolumeContext* volume, std::uint32_t eventSemaphore, std::string destination,
                 std::vector<SaveItem> items, bool recoveryMode)
    : volume_(volume),
      semaphore_(eventSemaphore),
      destination_(std::move(destination)),
      items_(std::move(items)),
      recoveryMode_(recoveryMode),
      ntfs_(std::any_of(items_.begin(), items_.end(), [](const SaveItem& item) { return item.onNtfs; })),
      cancel_(volume, recoveryMode ? CancelWords::CopyAndScan : CancelWords::Copy),
      progress_(volume->blockSize) {}

void CopyJob::abort() { cancel_.request(); }

SaveOutcome CopyJob::CopyFiles() {
    cancel_.begin();
    switch (KindOf(items_)) {
    case SaveKind::SingleFile:
        // A link is left out of the plan because it is only listed, not written.
        if (!items_.front().link) progress_.plan(items_.front().size);
        copySingle();
        break;
    case SaveKind::Tree:
        if (observer_.scanning) observer_.scanning();
        countTree(items_.front().inode);
        // The tree's contents go straight into the destination, with no folder of the tree's own
        // name in between. If the stop came during the count, the whole tree is noted as not
        // started.
        if (!stopping()) copyTree({destination_, ""}, items_.front().inode);
        else noteNotStarted(SafeComponentName(items_.front().name) + "/");
        break;
    case SaveKind::Several:
        copySeveral();
        break;
    }
    finish();
    return outcome_;
}

// Settles first, so that saved includes the last files when it is compared with the planned total.
// The outcome is complete before ended_ is set, and the semaphore is posted last.
void CopyJob::finish() {
    settle();
    outcome_.aborted = stopping();
    outcome_.planned = progress_.totalFiles();
    progress_.finish(outcome_.complete() && outcome_.saved == progress_.totalFiles());
    {
        // Setting ended_ under the mutex keeps a waiter that has just found it false from missing
        // the notification before it sleeps.
        std::lock_guard<std::mutex> lock(endMutex_);
        ended_ = true;
    }
    endSignal_.notify_all();
    if (semaphore_ != 0) platform::PostEventSem(semaphore_);
}

// Returns at the end of the job or after the pause, whichever comes first, and does not say which
// it was.
void CopyJob::waitForEnd(std::chrono::milliseconds pause) const {
    std::unique_lock<std::mutex> lock(endMutex_);
    endSignal_.wait_for(lock, pause, [this] { return ended_.load(); });
}

// Two passes: the first adds everything to the plan so that progress has its total before any
// copying, the second copies. After a stop in either pass, the second still walks the remaining
// items to note each as not started.
void CopyJob::copySeveral() {
    for (const SaveItem& item : items_) {
        if (stopping()) break;
        if (item.directory) {
            if (observer_.scanning) observer_.scanning();
            // Each chosen directory is a tree of its own: one chosen inside another is
            // saved (and counted) once more, not taken for a loop.
            countTree(item.inode);
        } else if (!item.link) {
            progress_.plan(item.size);
        }
    }
    for (const SaveItem& item : items_) {
        if (stopping()) {
            noteNotStarted(SafeComponentName(item.name) + (item.directory ? "/" : ""));
            continue;
        }
        copyItem(item);
    }
}

void CopyJob::copyItem(const SaveItem& item) {
    Place place{destination_, ""};
    if (!item.originalFolder.empty()) {
        if (std::uint32_t code = recreatedFolder(item.originalFolder, place)) {
            // A file whose folder could not be made still counts as attempted and moves the
            // progress on. The name in the failure drops the folder's leading slash, which
            // substr(1) takes for granted.
            beginFile(item);
            fail(JoinRelative(item.originalFolder.substr(1), SafeComponentName(item.name)), code);
            endFile(item, false);
            return;
        }
    }
    if (item.link) {
        passLink(place, item);
    } else if (item.directory) {
        Place made;
        if (copyDirectoryFolder(place, item, made)) {
            copyTree(made, item.inode);
            // Ending a file may still rename or unlink it, which would change the folder's times
            // again, so the outstanding files are settled before the times are set.
            settle();
            ApplyTimes(made.folder, item.times);  // last, as every file written inside changed them
        }
    } else {
        copyToNewFile(place, item);
    }
}

// Walks the path part by part, skipping empty ones, and makes each folder once per job. For "/a/b"
// the keys are "/a" and "/a/b", so a later file from "/a/c" reuses the first and makes only the
// second level. On an error, place stays at the deepest folder reached.
std::uint32_t CopyJob::recreatedFolder(const std::string& originalFolder, Place& place) {
    std::string original;
    std::size_t at = 0;
    while (at < originalFolder.size()) {
        std::size_t end = originalFolder.find('/', at);
        if (end == std::string::npos) end = originalFolder.size();
        if (end > at) {
            const std::string part = originalFolder.substr(at, end - at);
            original += "/" + part;
            auto made = recreated_.find(original);
            if (made == recreated_.end()) {
                // A folder of that name already in the destination is left alone: the
                // save makes its own variant beside it.
                std::string path;
                if (std::uint32_t code = CreateNewFolder(place.folder, SafeComponentName(part), path)) return code;
                // The relative name is taken from the path really made, which can differ from the
                // name asked for.
                made = recreated_.emplace(original, Place{path, JoinRelative(place.relative, LastComponent(path))}).first;
            }
            place = made->second;
        }
        at = end + 1;
    }
    return NO_ERROR;
}

// Here the destination is the path of the file itself, not a folder to put it in.
void CopyJob::copySingle() {
    const SaveItem& item = items_.front();
    const std::string relative = LastComponent(destination_);
    if (item.link) {
        outcome_.links.push_back(relative);
        return;
    }
    int fd = -1;
    beginFile(item);
    if (std::uint32_t code = CreateChosenFile(destination_, fd)) {
        fail(relative, code);
        endFile(item, false);
        return;
    }
    copyInto(fd, destination_, relative, item);
}

void CopyJob::beginFile(const SaveItem& item) {
    progress_.beginFile(item.inode, item.name, item.size);
    outcome_.attempted += 1;
    if (observer_.fileStarted) observer_.fileStarted(item.inode, progress_.fileIndex(), progress_.totalFiles());
}

void CopyJob::endFile(const SaveItem& item, bool whole) {
    progress_.endFile(item.size, whole);
    if (whole) outcome_.saved += 1;
}

// The read's result is not yet the file's: the descriptor goes to finisher_ along with the code,
// and the outcome is written when it comes back.
void CopyJob::copyInto(int fd, const std::string& path, const std::string& relative, const SaveItem& item) {
    const std::uint32_t flags = (item.partial ? JFSREADALL_PARTIAL : 0) | item.stream;
    const std::uint32_t code =
        JFSReadAll(volume_, semaphore_, static_cast<std::uint32_t>(fd), item.inode, flags, progress_.blockCounter());
    // Goes to progress_ directly, not through endFile(), which would add to saved here and count
    // the file twice once noteEnded() adds it.
    progress_.endFile(item.size, code == NO_ERROR);
    // Pushed in step with finisher_.add(), because results are paired by order alone. stopping()
    // is sampled now: an abort that comes after this read must not mark the file as cancelled.
    copied_.push_back({path, relative, item.partial ? item.recoverable : 100, stopping()});
    finisher_.add({fd, code, item.size, item.times});
    noteEnded(finisher_.take(false));
}

void CopyJob::settle() { noteEnded(finisher_.take(true)); }

void CopyJob::noteEnded(const std::vector<EndedFile>& ended) {
    for (const EndedFile& file : ended) {
        const Copied copied = std::move(copied_.front());
        copied_.pop_front();
        noteEnded(copied, file);
    }
}

void CopyJob::noteEnded(const Copied& copied, const EndedFile& ended) {
    // The file in hand when the save was aborted: aborted, whatever the library's last word.
    const std::uint32_t code = ended.code != NO_ERROR && copied.inHandAtAbort ? JTE_CANCELLED : ended.code;
    // A file that ended without error is saved even if the abort came during its copy. A partial
    // one is counted as well: at 60 percent recoverable it is listed in partial and still adds one
    // to saved.
    if (code == NO_ERROR) {
        if (copied.recoverable < 100) outcome_.partial.push_back({copied.relative, copied.recoverable});
        outcome_.saved += 1;
        return;
    }
    // What a failed or aborted copy wrote is kept under a name that says so; a copy
    // that wrote nothing leaves nothing behind.
    std::string keptAs;
    if (ended.written > 0) keptAs = MarkIncomplete(copied.path);
    else unlink(copied.path.c_str());
    outcome_.failures.push_back({copied.relative, code, keptAs.empty() ? std::string() : LastComponent(keptAs)});
}

void CopyJob::fail(const std::string& relative, std::uint32_t code, const std::string& keptAs) {
    settle();  // the files before this one are listed before it
    outcome_.failures.push_back({relative, code, keptAs});
}

}  // namespace nalo
