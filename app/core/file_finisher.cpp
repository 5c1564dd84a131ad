#include "file_finisher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "codes.h"
#include "result_codes.h"

namespace nalo {
namespace {

// A batch is large enough that handing it over costs little beside its files, and the
// batches open at once are few, so that few descriptors are held.
constexpr std::size_t kBatch = 16;
constexpr std::size_t kMostWaitingBatches = 2;

// What the copy left in the file: its length, or -1 when that cannot be learnt.
off_t WrittenLength(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 ? status.st_size : -1;
}

}  // namespace

EndedFile EndCopiedFile(const CopiedFile& file) {
    EndedFile ended{file.copied, WrittenLength(file.fd)};
    const auto size = static_cast<off_t>(file.size);
    if (ended.code == NO_ERROR) {
        // Never more than the file holds; never less reported as a whole copy.
        if (ended.written > size && ftruncate(file.fd, size) != 0) ended.code = platform::CodeFromErrno(errno);
        else if (ended.written < size) ended.code = JTE_UNABLE;
    }
    if (ended.code == NO_ERROR) ApplyTimes(file.fd, file.times);
    if (close(file.fd) != 0 && ended.code == NO_ERROR) ended.code = platform::CodeFromErrno(errno);
    return ended;
}

FileFinisher::~FileFinisher() {
    handOver();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FileFinisher::add(const CopiedFile& file) {
    gathering_.push_back(file);
    if (gathering_.size() >= kBatch) handOver();
}

std::vector<EndedFile> FileFinisher::take(bool all) {
    if (all) handOver();
    std::vector<EndedFile> ended;
    std::unique_lock<std::mutex> lock(mutex_);
    if (all) changed_.wait(lock, [this] { return batches_.empty() && !working_; });
    ended.swap(ended_);
    return ended;
}

void FileFinisher::handOver() {
    if (gathering_.empty()) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return batches_.size() < kMostWaitingBatches; });
        batches_.push_back(std::move(gathering_));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    gathering_.clear();
    changed_.notify_all();
}

void FileFinisher::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !batches_.empty(); });
        if (batches_.empty()) return;
        std::vector<CopiedFile> batch = std::move(batches_.front());
        batches_.pop_front();
        working_ = true;
        lock.unlock();
        changed_.notify_all();  // room for the next batch
        std::vector<EndedFile> ended;
        ended.reserve(batch.size());
        for (const CopiedFile& file : batch) ended.push_back(EndCopiedFile(file));
        lock.lock();
        ended_.insert(ended_.end(), ended.begin(), ended.end());
        working_ = false;
        changed_.notify_all();
    }
}

}  // namespace nalo
