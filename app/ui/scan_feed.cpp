#include "scan_feed.h"

#include <QEventLoop>
#include <algorithm>
#include <utility>

#include "app_texts.h"
#include "file_list_model.h"

namespace nalo {

namespace {

// The scan's records are taken at most this often while they come: what is found sooner
// waits for the rest of the interval, gathered, so the list grows smoothly however fast
// the volume answers, and the first records after a pause enter at once.
constexpr qint64 kTakeIntervalMs = 100;
// Batches handed in one by one (receiveBatch) are gathered this long before they enter.
constexpr int kGatherMs = 40;
// What has gathered enters in slices, each one insertion that keeps the window this
// long at most; the view's layout of the grown list follows it (some 35 ms for a
// million rows), and the two together stay well under a tenth of a second.
constexpr qint64 kSliceBudgetNs = 25'000'000;
// Between two slices the window lays out and paints the grown list and takes its input:
// the next slice waits this long, so the two never add up into one stall.
constexpr int kSliceGapMs = 8;
constexpr std::size_t kFirstSliceSize = 8192;
constexpr std::size_t kLeastSliceSize = 1024;
// Each slice costs the view a layout of the whole list: slices as large as the budget
// allows, up to this, lay a long list out fewer times.
constexpr std::size_t kLargestSliceSize = 32768;

}  // namespace

ScanFeed::ScanFeed(FileListModel& model, QObject* parent) : QObject(parent), model_(model) {
    worker_ = new ScanWorker();
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &ScanWorker::recordsWaiting, this, &ScanFeed::scheduleTake, Qt::QueuedConnection);
    connect(worker_, &ScanWorker::progress, this, &ScanFeed::onProgress, Qt::QueuedConnection);
    connect(worker_, &ScanWorker::scanFailed, this, &ScanFeed::failed, Qt::QueuedConnection);
    connect(worker_, &ScanWorker::finished, this, &ScanFeed::onFinished, Qt::QueuedConnection);
    thread_.setObjectName(QStringLiteral("scan"));
    thread_.start();

    sliceSize_ = kFirstSliceSize;
    flushTimer_.setSingleShot(true);
    connect(&flushTimer_, &QTimer::timeout, this, &ScanFeed::flushPending);
}

ScanFeed::~ScanFeed() {
    worker_->requestStop();
    thread_.quit();
    thread_.wait();
}

void ScanFeed::setCompletionPause(int milliseconds) { worker_->setCompletionPause(milliseconds); }

void ScanFeed::start(VolumeContext* volume, ScanWorker::TypeSink typeSink, std::uint32_t mode, bool withFolders,
                     const QString& volumeName) {
    volumeName_ = volumeName;
    worker_->prepare(volume, std::move(typeSink), mode, withFolders);
    running_ = true;
    shownPercent_ = -1;
    QMetaObject::invokeMethod(worker_, &ScanWorker::run, Qt::QueuedConnection);
}

void ScanFeed::stop() { worker_->requestStop(); }

void ScanFeed::waitForEnd() {
    if (!running_) return;
    QEventLoop loop;
    connect(this, &ScanFeed::ended, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void ScanFeed::clear() {
    pending_.clear();
    sliceSize_ = kFirstSliceSize;
    flushTimer_.stop();
    sinceInsert_.invalidate();
}

// Every batch reports; the text changes when the percentage does, else ten times a
// second at most, which is as often as anyone can read it.
void ScanFeed::onProgress(int percent, quint32 found) {
    if (worker_->stopRequested()) return;  // the stop text stays until the end
    constexpr qint64 kProgressIntervalMs = 100;
    if (percent == shownPercent_ && progressShown_.isValid() && progressShown_.elapsed() < kProgressIntervalMs) return;
    shownPercent_ = percent;
    progressShown_.start();
    emit progressText(ScanningText(volumeName_, percent, found));
}

void ScanFeed::receiveBatch(std::vector<FileRecord> records) {
    pending_.push(std::move(records));
    if (!flushTimer_.isActive()) flushTimer_.start(kGatherMs);
}

void ScanFeed::scheduleTake() {
    if (flushTimer_.isActive()) return;
    const qint64 since = sinceInsert_.isValid() ? sinceInsert_.elapsed() : kTakeIntervalMs;
    flushTimer_.start(static_cast<int>(std::max<qint64>(kTakeIntervalMs - since, 0)));
}

void ScanFeed::takeFound() {
    for (std::vector<FileRecord>& batch : worker_->takeFound()) pending_.push(std::move(batch));
}

void ScanFeed::flushPending() {
    flushTimer_.stop();
    takeFound();
    if (!pending_.empty()) insertSlice();
    if (!pending_.empty()) {
        flushTimer_.start(kSliceGapMs);
        return;
    }
    if (finishedFound_) {
        running_ = false;
        emit ended(*std::exchange(finishedFound_, std::nullopt));
    }
}

// The oldest gathered records, as many as fit the budget by the last slice's time.
void ScanFeed::insertSlice() {
    QElapsedTimer took;
    took.start();
    // A remainder of a quarter slice or less joins this slice rather than waiting a gap
    // of its own: the list is whole the sooner, for a slice a little longer.
    const std::size_t count = pending_.size() <= sliceSize_ + sliceSize_ / 4 ? pending_.size() : sliceSize_;
    model_.appendRecords(pending_.takeBatches(count));
    sinceInsert_.start();
    // Records cost what they are, whether they follow the shown ones or fall among them:
    // the next slice is as many as fit the budget.
    if (count >= sliceSize_) {
        const double nanoseconds = static_cast<double>(std::max<qint64>(took.nsecsElapsed(), 1));
        const double scaled = std::min(static_cast<double>(count) * kSliceBudgetNs / nanoseconds, 2.0 * count);
        sliceSize_ = std::clamp(static_cast<std::size_t>(scaled), kLeastSliceSize, kLargestSliceSize);
    }
    emit recordsInserted();
}

// The scan's end shows once its last records are in the list.
void ScanFeed::onFinished(quint32 found) {
    finishedFound_ = found;
    flushPending();
}

}  // namespace nalo
