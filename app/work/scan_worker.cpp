#include "scan_worker.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include <QThread>
#include <algorithm>
#include "os2_image.h"

namespace nalo {

namespace {

// The status text follows the scan ten times a second: more is more than anyone reads,
// and each change wakes the window and paints its status bar.
constexpr qint64 kProgressIntervalMs = 100;

FileRecord WithListIcon(ScannedEntry& scanned) {
    FileRecord& record = scanned.record;
    // Only an icon that gives a picture counts: a damaged or monochrome one leaves the
    // choice to the file's type.
    const bool eaIcon = !record.iconImage.empty() && !IconFromImage(record.iconImage).isNull();
    if (!eaIcon) record.iconImage.clear();
    if (!record.noData && !eaIcon && scanned.dataIcon != IconIndex::None) record.icon = scanned.dataIcon;
    return std::move(record);
}

}  // namespace

FileRecord ScannedRecord(VolumeContext* volume, FileEntry& entry, ScanBuffers& buffers) {
    ScannedEntry scanned = ScanEntry(volume, entry, buffers);
    return WithListIcon(scanned);
}

ScanWorker::ScanWorker(QObject* parent) : QObject(parent) {
    qRegisterMetaType<nalo::RecordBatch>();
    IconScreenSize();  // remembered on the main thread, before the scan's thread decodes icons
}

void ScanWorker::prepare(VolumeContext* volume, TypeSink typeSink, std::uint32_t all, bool withFolders) {
    volume_ = volume;
    all_ = all;
    withFolders_ = withFolders;
    typeSink_ = std::move(typeSink);
    found_ = 0;
    sinceProgress_.invalidate();
    takeFound();
    cancel_.rearm(volume, CancelWords::Scan);
}

void ScanWorker::requestStop() { cancel_.request(); }

void ScanWorker::run() {
    scanLoop();
    emit finished(found_);
}

std::vector<std::vector<FileRecord>> ScanWorker::takeFound() {
    std::lock_guard lock(waitingMutex_);
    return std::exchange(waiting_, {});
}

// The window hears once that records wait, and takes all that wait then at its own pace:
// however fast the volume answers, a few wake-ups a second bring the list up to date.
void ScanWorker::keepFound(std::vector<FileRecord> records) {
    bool first = false;
    {
        std::lock_guard lock(waitingMutex_);
        first = waiting_.empty();
        waiting_.push_back(std::move(records));
    }
    if (first) emit recordsWaiting();
}

bool ScanWorker::takeBatch(std::vector<ScannedEntry>& batch, std::uint32_t reached) {
    if (cancel_.requested()) return false;
    showProgress(reached);
    std::vector<FileRecord> records;
    records.reserve(batch.size());
    for (ScannedEntry& scanned : batch) {
        ++found_;
        records.push_back(WithListIcon(scanned));
        if (typeSink_ && !records.back().type.empty()) typeSink_(records.back().type);
    }
    if (!records.empty()) keepFound(std::move(records));
    return !cancel_.requested();
}

void ScanWorker::showProgress(std::uint64_t current, bool always) {
    if (!always && sinceProgress_.isValid() && sinceProgress_.elapsed() < kProgressIntervalMs) return;
    sinceProgress_.start();
    std::uint64_t limit = volume_->inodeLimit;
    double percent = limit == 0 ? 0.0 : static_cast<double>(current) / static_cast<double>(limit) * 100.0;
    if (all_ == kDeepScanMode) percent = 50.0 + percent / 2;
    emit progress(static_cast<int>(std::clamp(percent, 0.0, 100.0)), found_);
}

void ScanWorker::pause() {
    for (int waited = 0; waited < completionPause_ && !cancel_.requested(); waited += 50)
        QThread::msleep(static_cast<unsigned long>(std::min(50, completionPause_ - waited)));
}

// The deep scan's first call reads all free space before it lists anything: while it
// runs, the share of the volume it has passed shows, from the context's progress word.
void ScanWorker::watchFreeSpacePass(const std::atomic<bool>& passing) {
    while (passing.load()) {
        const std::uint32_t perMille = std::atomic_ref<std::uint32_t>(volume_->spare).load();
        emit progress(static_cast<int>(std::min<std::uint32_t>(perMille, 1000) / 20), found_);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

void ScanWorker::scanLoop() {
    std::atomic<bool> passing{all_ == kDeepScanMode};
    if (passing) emit progress(0, found_);
    else showProgress(0);
    std::thread watcher;
    if (passing) watcher = std::thread([this, &passing] { watchFreeSpacePass(passing); });
    std::uint32_t code = ScanDeletedFiles(volume_, all_, [this, &passing, &watcher](std::vector<ScannedEntry>& batch,
                                                                                  std::uint32_t reached) {
        if (passing.exchange(false)) watcher.join();
        return takeBatch(batch, reached);
    }, withFolders_);
    passing = false;
    if (watcher.joinable()) watcher.join();
    const bool failed = code != 0 && code != JTE_CANCELLED;
    if (failed) emit scanFailed(code);
    if (!failed && !cancel_.requested() && !CancelWordRaised(volume_->scanCancel)) {
        showProgress(volume_->inodeLimit, true);
        pause();
    }
}

}  // namespace nalo
