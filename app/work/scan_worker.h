// The deleted-file scan: runs on its own thread, asks the library for deleted inodes
// 16 at a time, names and types each file and keeps the records for the window, which
// takes them when it is ready (one queued signal says some wait). It never touches a
// window.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cancel_request.h"
#include "deleted_scan.h"
#include "file_record.h"
#include "tessel.h"

namespace nalo {
// A batch crosses to the window's thread by pointer: a queued signal copies its
// arguments, and the records are moved out at the other end.
using RecordBatch = std::shared_ptr<std::vector<FileRecord>>;
}  // namespace nalo

Q_DECLARE_METATYPE(nalo::RecordBatch)

namespace nalo {

class ScanWorker : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint32_t kBatchSize = kScanBatchSize;

    // Called on the scan thread with each non-empty type text met.
    using TypeSink = std::function<void(const std::string&)>;

    explicit ScanWorker(QObject* parent = nullptr);

    // Set before run(); the volume stays open until the scan ended. `all`: JFSFind's, 2
    // for the deep scan (see DeletedScanMode), whose first call reads the volume's free
    // space: its progress shows as the first half of the percentage, the inodes listed
    // after it as the second.
    // withFolders: removed folders are listed too (see IsNtfsVolume).
    void prepare(VolumeContext* volume, TypeSink typeSink, std::uint32_t all = 0, bool withFolders = false);
    // From any thread: the scan stops after the batch in progress.
    void requestStop();
    bool stopRequested() const { return cancel_.requested(); }
    // From any thread: the records found since the last call, in the order found, in
    // the batches they were found in.
    std::vector<std::vector<FileRecord>> takeFound();
    // How long the finished scan keeps showing 100 percent before it ends (3000 ms).
    void setCompletionPause(int milliseconds) { completionPause_ = milliseconds; }

public slots:
    void run();

signals:
    // At the start, at most ten times a second while the scan runs, and at its end.
    void progress(int percent, quint32 found);
    // Records wait in takeFound(): said once until they have been taken.
    void recordsWaiting();
    void scanFailed(quint32 code);
    void finished(quint32 found);

private:
    void scanLoop();
    bool takeBatch(std::vector<ScannedEntry>& batch, std::uint32_t reached);
    void keepFound(std::vector<FileRecord> records);
    void showProgress(std::uint64_t current, bool always = false);
    void pause();
    void watchFreeSpacePass(const std::atomic<bool>& passing);

    VolumeContext* volume_ = nullptr;
    TypeSink typeSink_;
    CancelRequest cancel_;
    bool withFolders_ = false;
    std::uint32_t found_ = 0;
    QElapsedTimer sinceProgress_;  // since the last progress shown
    std::mutex waitingMutex_;
    std::vector<std::vector<FileRecord>> waiting_;  // found, not yet taken; guarded by waitingMutex_
    std::uint32_t all_ = 0;
    int completionPause_ = 3000;
};

// ScanEntry's record with the icon the list shows: the ".ICON" attribute's picture when
// it decodes to one, else the icon of the file's type.
FileRecord ScannedRecord(VolumeContext* volume, FileEntry& entry, ScanBuffers& buffers);

}  // namespace nalo
