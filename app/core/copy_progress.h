// The figures a save's progress display reads while the copying thread works: which
// file of how many, and how far the file and the whole save are.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace nalo {

// Percent of `done` in `total`, truncated. Only a finished part reaches 100: while it is
// still being written the figure stops at 99, however many blocks were counted.
int ProgressPercent(std::uint64_t done, std::uint64_t total, bool finished);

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

// The counters: planned on the copying thread, read on any other. The figures of the
// current file change together, so that a reader never counts a file twice or not at all.
class CopyProgress {
public:
    explicit CopyProgress(std::uint32_t blockSize) : blockSize_(blockSize) {}

    void plan(std::uint64_t size) {
        totalFiles_ += 1;
        totalSize_ += size;
    }
    std::uint32_t totalFiles() const { return totalFiles_.load(); }
    std::uint32_t fileIndex() const { return fileIndex_.load(); }
    void beginFile(std::uint32_t inode, const std::string& name, std::uint64_t size);
    void endFile(std::uint64_t size, bool whole);
    void finish(bool allWhole) { allWhole_ = allWhole; }
    // JFSReadAll's block counter of the current file (written on the copying thread).
    std::uint64_t* blockCounter() { return &blockCounter_; }
    ProgressFigures figures() const;

private:
    std::uint32_t blockSize_;
    mutable std::mutex mutex_;
    std::atomic<bool> fileWhole_{false};
    bool fileCounted_ = false;  // the current file is in filesDoneSize_
    std::string fileName_;      // guarded by mutex_
    std::atomic<bool> allWhole_{false};
    std::atomic<std::uint32_t> totalFiles_{0};
    std::atomic<std::uint32_t> fileIndex_{0};
    std::atomic<std::uint32_t> fileInode_{0};
    std::atomic<std::uint64_t> fileSize_{0};
    std::atomic<std::uint64_t> totalSize_{0};
    std::atomic<std::uint64_t> filesDoneSize_{0};
    std::uint64_t blockCounter_ = 0;
};

}  // namespace nalo
