#include "scan_worker.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <QThread>
#include <algorithm>
#include "os2_image.h"

namespace nalo {

namespace {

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
    cancel_.rearm(volume, CancelWords::Scan);
}

void ScanWorker::requestStop() { cancel_.request(); }

void ScanWorker::run() {
    scanLoop();
    emit finished(found_);
}

void ScanWorker::showProgress(std::uint64_t current) {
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
        if (cancel_.requested()) return false;
        showProgress(reached);
        std::vector<FileRecord> records;
        for (ScannedEntry& scanned : batch) {
            ++found_;
            records.push_back(WithListIcon(scanned));
            if (typeSink_ && !records.back().type.empty()) typeSink_(records.back().type);
        }
        if (!records.empty()) emit batchFound(std::make_shared<std::vector<FileRecord>>(std::move(records)));
        return !cancel_.requested();
    }, withFolders_);
    passing = false;
    if (watcher.joinable()) watcher.join();
    const bool failed = code != 0 && code != JTE_CANCELLED;
    if (failed) emit scanFailed(code);
    if (!failed && !cancel_.requested() && !CancelWordRaised(volume_->scanCancel)) {
        showProgress(volume_->inodeLimit);
        pause();
    }
}

}  // namespace nalo
