#include "copy_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "codes.h"
#include "file_streams.h"
#include "semaphores.h"
#include "tessel.h"

namespace nalo {
namespace {

constexpr std::uint32_t kBatch = 16;
// Deeper than any path a destination can hold: a tree that goes on is damaged.
constexpr unsigned kDeepestTree = 2048;
// Entries of the counted tree kept for the copy (about 100 bytes each).
constexpr std::size_t kMostKeptEntries = 2000000;

std::string JoinRelative(const std::string& relative, const std::string& name) {
    return relative.empty() ? name : relative + "/" + name;
}

// What the copy left in the file: its length, or -1 when that cannot be learnt.
off_t WrittenLength(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 ? status.st_size : -1;
}

// The entry's times at full precision when the volume keeps them, else its packed ones.
FileTimes PreciseTimesOf(VolumeContext* volume, const FileEntry& entry) {
    InodeInfo info;
    if (JFSQueryInodeInfo(volume, entry.inode, 0, &info) == NO_ERROR && (info.kept & INODE_INFO_TIMES) != 0)
        return FileTimes::Of(info.access, info.modification);
    return TimesOf(entry);
}

}  // namespace

SaveKind KindOf(const std::vector<SaveItem>& items) {
    if (items.size() != 1) return SaveKind::Several;
    return items.front().directory ? SaveKind::Tree : SaveKind::SingleFile;
}

CopyJob::CopyJob(VolumeContext* volume, std::uint32_t eventSemaphore, std::string destination,
                 std::vector<SaveItem> items, bool recoveryMode)
    : volume_(volume),
      semaphore_(eventSemaphore),
      destination_(std::move(destination)),
      items_(std::move(items)),
      recoveryMode_(recoveryMode),
      cancel_(volume, recoveryMode ? CancelWords::CopyAndScan : CancelWords::Copy) {}

void CopyJob::abort() { cancel_.request(); }

ProgressFigures CopyJob::figures() const {
    std::lock_guard<std::mutex> lock(figuresMutex_);
    ProgressFigures figures;
    figures.inode = fileInode_.load();
    figures.fileIndex = fileIndex_.load();
    figures.totalFiles = totalFiles_.load();
    const std::uint64_t fileSize = fileSize_.load();
    const std::uint64_t blocks = __atomic_load_n(&blockCounter_, __ATOMIC_RELAXED);
    // Blocks are whole; the last one may pass the end of the file.
    const std::uint64_t fileDone = std::min(fileSize, blocks * volume_->blockSize);
    const bool fileWhole = fileWhole_.load();
    figures.filePercent = ProgressPercent(fileDone, fileSize, fileWhole);
    const std::uint64_t totalDone = filesDoneSize_.load() + (fileCounted_ ? 0 : fileDone);
    figures.totalPercent = ProgressPercent(totalDone, totalSize_.load(), allWhole_.load());
    figures.name = fileName_;
    figures.totalDone = totalDone;
    figures.totalSize = totalSize_.load();
    return figures;
}

SaveOutcome CopyJob::CopyFiles() {
    cancel_.begin();
    switch (KindOf(items_)) {
    case SaveKind::SingleFile:
        totalFiles_ = 1;
        totalSize_ = items_.front().size;
        copySingle();
        break;
    case SaveKind::Tree:
        if (observer_.scanning) observer_.scanning();
        CountTree(items_.front().inode, 0);
        walked_.clear();
        walked_.insert(items_.front().inode);
        if (!stopping()) CopyTree(destination_, "", items_.front().inode, 0);
        break;
    case SaveKind::Several:
        for (const SaveItem& item : items_) {
            if (stopping()) break;
            if (item.directory) {
                if (observer_.scanning) observer_.scanning();
                // Each chosen directory is a tree of its own: one chosen inside another
                // is saved (and counted) once more, not taken for a loop.
                walked_.clear();
                CountTree(item.inode, 0);
            } else {
                totalFiles_ += 1;
                totalSize_ += item.size;
            }
        }
        for (const SaveItem& item : items_) {
            if (stopping()) break;
            walked_.clear();
            std::string folder = destination_, relative;
            if (!item.originalFolder.empty()) {
                if (std::uint32_t code = recreatedFolder(item.originalFolder, folder, relative)) {
                    beginFile(item);
                    fail(JoinRelative(item.originalFolder.substr(1), SafeComponentName(item.name)), code);
                    endFile(item, false);
                    continue;
                }
            }
            if (item.directory)
                copyDirectory(folder, relative, item, 0);
            else
                copyToNewFile(folder, relative, item);
        }
        break;
    }
    outcome_.aborted = stopping();
    outcome_.planned = totalFiles_.load();
    allWhole_ = outcome_.complete() && outcome_.saved == totalFiles_.load();
    {
        std::lock_guard<std::mutex> lock(endMutex_);
        ended_ = true;
    }
    endSignal_.notify_all();
    if (semaphore_ != 0) platform::PostEventSem(semaphore_);
    return outcome_;
}

void CopyJob::waitForEnd(std::chrono::milliseconds pause) const {
    std::unique_lock<std::mutex> lock(endMutex_);
    endSignal_.wait_for(lock, pause, [this] { return ended_.load(); });
}

CopyJob::Listing CopyJob::readListing(std::uint32_t directory) {
    Listing listing;
    std::vector<FileEntry> batch(kBatch);
    for (std::uint32_t start = 0; !stopping();) {
        std::memset(batch.data(), 0, batch.size() * sizeof(FileEntry));
        std::uint32_t count = kBatch;
        listing.code = JFSReadDir(volume_, batch.data(), directory, 0, &count, start, 1);
        if (count > kBatch) {
            listing.code = JTE_INTERNAL_ERROR;
            break;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            FileEntry& entry = batch[i];
            entry.name[sizeof entry.name - 1] = '\0';
            const bool directory = (entry.attributes & FILE_ATTR_DIRECTORY) != 0;
            SaveItem file{entry.inode, entry.name, entry.size, directory, PreciseTimesOf(volume_, entry), {}};
            listing.entries.push_back(file);
            for (const StreamEntry& stream : StreamsOfFile(volume_, entry.inode, directory)) {
                SaveItem named = file;
                named.stream = stream.ordinal;
                named.name = StreamFileName(file.name, stream);
                named.size = stream.size;
                listing.entries.push_back(named);
            }
        }
        // A batch that could not read everything still holds what it read.
        if (listing.code != NO_ERROR) break;
        start += count;
        if (count != kBatch) break;
    }
    return listing;
}

CopyJob::Listing CopyJob::takeListing(std::uint32_t directory) {
    auto kept = listings_.find(directory);
    if (kept == listings_.end()) return readListing(directory);
    Listing listing = std::move(kept->second);
    listings_.erase(kept);
    return listing;
}

void CopyJob::CountTree(std::uint32_t directory, unsigned depth) {
    if (depth > kDeepestTree || !walked_.insert(directory).second) return;
    Listing listing = readListing(directory);
    for (const SaveItem& entry : listing.entries) {
        if (stopping()) return;
        if (entry.directory && entry.inode != 0) {
            CountTree(entry.inode, depth + 1);
        } else {
            totalFiles_ += 1;
            totalSize_ += entry.size;
        }
    }
    // The copy walks the same directories: what the count read is kept for it, so each
    // directory is read once (up to a bound; the rest is read again).
    if (listedEntries_ + listing.entries.size() <= kMostKeptEntries) {
        listedEntries_ += listing.entries.size();
        listings_.emplace(directory, std::move(listing));
    }
}

void CopyJob::CopyTree(const std::string& folder, const std::string& relative, std::uint32_t directory,
                       unsigned depth) {
    Listing listing = takeListing(directory);
    for (const SaveItem& item : listing.entries) {
        if (stopping()) return;
        if (item.directory && item.inode != 0) {
            if (depth >= kDeepestTree || walked_.count(item.inode) != 0) {
                fail(JoinRelative(relative, SafeComponentName(item.name)), JTE_JFS_ERROR);
                continue;
            }
            copyDirectory(folder, relative, item, depth + 1);
        } else {
            copyToNewFile(folder, relative, item);
        }
    }
    if (listing.code != NO_ERROR && listing.code != JTE_CANCELLED && !stopping())
        fail(relative.empty() ? SafeComponentName(items_.front().name) : relative, listing.code);
}

void CopyJob::copyDirectory(const std::string& folder, const std::string& relative, const SaveItem& item,
                            unsigned depth) {
    std::string path;
    std::string name = SafeComponentName(item.name);
    if (std::uint32_t code = CreateNewFolder(folder, name, path)) {
        fail(JoinRelative(relative, name), code);
        return;
    }
    std::string here = JoinRelative(relative, path.substr(path.rfind('/') + 1));
    walked_.insert(item.inode);
    CopyTree(path, here, item.inode, depth);
    // Last, as every file written inside changed the folder's times.
    ApplyTimes(path, item.times);
}

void CopyJob::copyToNewFile(const std::string& folder, const std::string& relative, const SaveItem& item) {
    std::string name = item.partial ? PartialName(SafeComponentName(item.name)) : SafeComponentName(item.name);
    int fd = -1;
    std::string path;
    beginFile(item);
    if (std::uint32_t code = CreateNewFile(folder, name, fd, path)) {
        fail(JoinRelative(relative, name), code);
        endFile(item, false);
        return;
    }
    copyInto(fd, path, JoinRelative(relative, path.substr(path.rfind('/') + 1)), item);
}

std::uint32_t CopyJob::recreatedFolder(const std::string& originalFolder, std::string& folder, std::string& relative) {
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
                const std::string name = SafeComponentName(part);
                if (std::uint32_t code = CreateNewFolder(folder, name, path)) return code;
                made = recreated_.emplace(original, std::pair(path, JoinRelative(relative, path.substr(path.rfind('/') + 1)))).first;
            }
            std::tie(folder, relative) = made->second;
        }
        at = end + 1;
    }
    return NO_ERROR;
}

void CopyJob::copySingle() {
    const SaveItem& item = items_.front();
    std::string relative = destination_.substr(destination_.rfind('/') + 1);
    int fd = -1;
    beginFile(item);
    if (std::uint32_t code = CreateChosenFile(destination_, fd)) {
        fail(relative, code);
        endFile(item, false);
        return;
    }
    copyInto(fd, destination_, relative, item);
}

// The figures of the current file change together, so that the progress worker never
// counts a file twice or not at all.
void CopyJob::beginFile(const SaveItem& item) {
    {
        std::lock_guard<std::mutex> lock(figuresMutex_);
        fileWhole_ = false;
        fileCounted_ = false;
        fileSize_ = item.size;
        fileInode_ = item.inode;
        fileName_ = item.name;
        __atomic_store_n(&blockCounter_, 0u, __ATOMIC_RELAXED);
        fileIndex_ += 1;
    }
    outcome_.attempted += 1;
    if (observer_.fileStarted) observer_.fileStarted(item.inode, fileIndex_.load(), totalFiles_.load());
}

void CopyJob::endFile(const SaveItem& item, bool whole) {
    {
        std::lock_guard<std::mutex> lock(figuresMutex_);
        fileWhole_ = whole;
        fileCounted_ = true;
        filesDoneSize_ += item.size;
    }
    if (whole) outcome_.saved += 1;
}

void CopyJob::copyInto(int fd, const std::string& path, const std::string& relative, const SaveItem& item) {
    const std::uint32_t flags = (item.partial ? JFSREADALL_PARTIAL : 0) | item.stream;
    std::uint32_t code = JFSReadAll(volume_, semaphore_, static_cast<std::uint32_t>(fd), item.inode, flags, &blockCounter_);
    off_t written = WrittenLength(fd);
    if (code == NO_ERROR) {
        // Never more than the file holds; never less reported as a whole copy.
        if (written > static_cast<off_t>(item.size) && ftruncate(fd, static_cast<off_t>(item.size)) != 0)
            code = platform::CodeFromErrno(errno);
        else if (written < static_cast<off_t>(item.size))
            code = JTE_UNABLE;
    }
    // The file in hand when the save was aborted: aborted, whatever the library's last word.
    if (code != NO_ERROR && stopping()) code = JTE_CANCELLED;
    if (code == NO_ERROR) ApplyTimes(fd, item.times);
    if (close(fd) != 0 && code == NO_ERROR) code = platform::CodeFromErrno(errno);
    if (code == NO_ERROR) {
        if (item.partial && item.recoverable < 100) outcome_.partial.push_back({relative, item.recoverable});
        endFile(item, true);
        return;
    }
    // What a failed or aborted copy wrote is kept under a name that says so; a copy
    // that wrote nothing leaves nothing behind.
    std::string keptAs;
    if (written > 0) {
        keptAs = MarkIncomplete(path);
    } else {
        unlink(path.c_str());
    }
    fail(relative, code, keptAs.empty() ? std::string() : keptAs.substr(keptAs.rfind('/') + 1));
    endFile(item, false);
}

void CopyJob::fail(const std::string& relative, std::uint32_t code, const std::string& keptAs) {
    outcome_.failures.push_back({relative, code, keptAs});
}

}  // namespace nalo
