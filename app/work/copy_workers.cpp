#include "copy_workers.h"

#include <chrono>

#include "semaphores.h"

namespace nalo {

namespace {

// The bars need no more than this many refreshes a second; posts made in between are
// counted by the semaphore and cost the copy nothing but the post.
constexpr std::chrono::milliseconds kRefreshPause(40);

}  // namespace

CopyWorker::CopyWorker(CopyJob& job) : job_(job) {}

void CopyWorker::run() {
    CopyJob::Observer observer;
    observer.scanning = [this] { emit scanning(); };
    job_.setObserver(observer);
    outcome_ = job_.CopyFiles();
    emit finished();
}

ProgressWorker::ProgressWorker(const CopyJob& job, std::uint32_t eventSemaphore)
    : job_(job), semaphore_(eventSemaphore) {}

void ProgressWorker::ShowProgress() {
    ProgressFigures shown{0, 0, 0, -1, -1};
    auto show = [&] {
        ProgressFigures now = job_.figures();
        if (now != shown) emit progress(now.inode, now.fileIndex, now.totalFiles, now.filePercent, now.totalPercent);
        shown = now;
    };
    while (!job_.ended()) {
        platform::WaitEventSem(semaphore_, platform::kWaitForever);
        std::uint32_t posts = 0;
        platform::ResetEventSem(semaphore_, posts);
        show();
        job_.waitForEnd(kRefreshPause);
    }
    show();
    emit finished();
}

}  // namespace nalo
