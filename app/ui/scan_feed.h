// The deleted-file scan as the list sees it: the worker on its thread, its batches
// gathered and moved into the model in slices that each keep the window only briefly,
// and its progress as a status text.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <optional>
#include <vector>

#include "file_record.h"
#include "record_queue.h"
#include "scan_worker.h"

namespace nalo {

class FileListModel;

class ScanFeed : public QObject {
    Q_OBJECT
public:
    explicit ScanFeed(FileListModel& model, QObject* parent = nullptr);
    ~ScanFeed() override;

    // Starts the scan of `volume`, shown as `volumeName` in the progress text.
    void start(VolumeContext* volume, ScanWorker::TypeSink typeSink, std::uint32_t mode, bool withFolders,
               const QString& volumeName);
    // The scan stops after the batch in progress; its end follows as usual.
    void stop();
    bool running() const { return running_; }
    // Whether the user stopped the scan now running or last run.
    bool stopRequested() const { return worker_->stopRequested(); }
    // Blocks until a running scan has ended and its records are in the model.
    void waitForEnd();
    // Forgets the records not yet in the model.
    void clear();
    void setCompletionPause(int milliseconds);

    // One batch of scanned records; batches that arrive close together enter the model
    // together, in slices that each keep the window only briefly.
    void receiveBatch(std::vector<FileRecord> records);

signals:
    void progressText(const QString& text);
    void failed(quint32 code);
    void recordsInserted();
    // The scan has ended and every record it found is in the model.
    void ended(quint32 found);

private:
    // The scan's records are taken when the interval since the last insertion has passed
    // (at once after a pause).
    void scheduleTake();
    void takeFound();
    void flushPending();
    void insertSlice();
    void onProgress(int percent, quint32 found);
    void onFinished(quint32 found);

    FileListModel& model_;
    QThread thread_;
    ScanWorker* worker_ = nullptr;
    bool running_ = false;
    QString volumeName_;
    RecordQueue pending_;
    std::size_t sliceSize_ = 0;             // records of the next slice
    std::optional<quint32> finishedFound_;  // the scan has ended: shown once pending_ is in
    QTimer flushTimer_;
    QElapsedTimer sinceInsert_;  // since the last slice entered the model
    int shownPercent_ = -1;
    QElapsedTimer progressShown_;
};

}  // namespace nalo
