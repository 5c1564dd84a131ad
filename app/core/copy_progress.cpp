/*
 * Keeps the counters of a running save and turns them into one consistent set of display figures.
 * beginFile and endFile bracket each file on the copying thread and share a mutex with figures(),
 * while the block counter advances outside it and is therefore accessed atomically.
 */
#include "copy_progress.h"

#include <algorithm>

namespace nalo {

int ProgressPercent(std::uint64_t done, std::uint64_t total, bool finished) {
    if (finished) return 100;
    if (total == 0) return 0;
    if (done >= total) return 99;
    int percent = static_cast<int>(static_cast<long double>(done) * 100 / total);
    return percent > 99 ? 99 : percent;
}

void CopyProgress::beginFile(std::uint32_t inode, const std::string& name, std::uint64_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileName_ = name;
    fileWhole_ = false;
    fileCounted_ = false;
    fileSize_ = size;
    fileInode_ = inode;
    // Reset under the same lock as the new size, or a reader would credit the previous file's
    // blocks to this file.
    __atomic_store_n(&blockCounter_, 0u, __ATOMIC_RELAXED);
    fileIndex_ += 1;
}

// The full size is added even for a file that is not whole, so the total moves on while that
// file's own figure stays below 100.
void CopyProgress::endFile(std::uint64_t size, bool whole) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileWhole_ = whole;
    fileCounted_ = true;
    filesDoneSize_ += size;
}

ProgressFigures CopyProgress::figures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    ProgressFigures figures;
    figures.inode = fileInode_.load();
    figures.fileIndex = fileIndex_.load();
    figures.totalFiles = totalFiles_.load();
    const std::uint64_t fileSize = fileSize_.load();
    const std::uint64_t blocks = __atomic_load_n(&blockCounter_, __ATOMIC_RELAXED);
    // Blocks are whole; the last one may pass the end of the file.
    const std::uint64_t fileDone = std::min(fileSize, blocks * blockSize_);
    figures.filePercent = ProgressPercent(fileDone, fileSize, fileWhole_.load());
    const std::uint64_t totalDone = filesDoneSize_.load() + (fileCounted_ ? 0 : fileDone);
    figures.totalPercent = ProgressPercent(totalDone, totalSize_.load(), allWhole_.load());
    figures.name = fileName_;
    figures.totalDone = totalDone;
    figures.totalSize = totalSize_.load();
    return figures;
}

}  // namespace nalo
