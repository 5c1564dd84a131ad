// The end of each copied file — its length checked against what it must hold, its times
// set, its descriptor closed — done on a thread of its own a batch at a time, so that a
// save of many small files copies the next file while the last ones are ended.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "saved_times.h"

namespace nalo {

// A file the library has copied into `fd` (its code `copied`), to be ended.
struct CopiedFile {
    int fd = -1;
    std::uint32_t copied = 0;
    std::uint64_t size = 0;  // what the file holds: never more kept, never less taken as whole
    FileTimes times;
};

// How a copied file ended: its final code and the length it was left with (-1 unknown).
struct EndedFile {
    std::uint32_t code = 0;
    off_t written = -1;
};

// Ends one file on the calling thread: what the thread of FileFinisher does for each.
EndedFile EndCopiedFile(const CopiedFile& file);

// Files are handed over in order and come back ended in the same order. At most a few
// batches are open at once, so the descriptors held stay few.
class FileFinisher {
public:
    FileFinisher() = default;
    FileFinisher(const FileFinisher&) = delete;
    FileFinisher& operator=(const FileFinisher&) = delete;
    // Ends what is still handed over, then stops the thread.
    ~FileFinisher();

    void add(const CopiedFile& file);
    // The files ended since the last call, in the order they were added; with `all`, after
    // waiting for every file added so far.
    std::vector<EndedFile> take(bool all);

private:
    void handOver();
    void run();

    std::vector<CopiedFile> gathering_;  // the batch being filled, on the adding thread
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<CopiedFile>> batches_;  // handed over, not yet ended
    std::vector<EndedFile> ended_;
    bool working_ = false;  // the thread is ending a batch it took
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace nalo
