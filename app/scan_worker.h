// The deleted-file scan: runs on its own thread, asks the library for deleted inodes
// 16 at a time, names and types each file and hands every batch of records over by a
// queued signal. It never touches a window.
#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <vector>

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
    static constexpr std::uint32_t kBatchSize = 16;

    // Called on the scan thread with each non-empty type text met.
    using TypeSink = std::function<void(const std::string&)>;

    explicit ScanWorker(QObject* parent = nullptr);

    // Set before run(); the volume stays open until the scan ended. `deep`: the deep scan
    // (JFSFind with all = 2), whose first call reads the volume's free space; its progress
    // shows as the first half of the percentage, the inodes listed after it as the second.
    void prepare(VolumeContext* volume, TypeSink typeSink, bool deep = false);
    // From any thread: the scan stops after the batch in progress.
    void requestStop();
    bool stopRequested() const { return stop_.load(); }
    // How long the finished scan keeps showing 100 percent before it ends (3000 ms).
    void setCompletionPause(int milliseconds) { completionPause_ = milliseconds; }

public slots:
    void run();

signals:
    void progress(int percent, quint32 found);
    void batchFound(nalo::RecordBatch records);
    void scanFailed(quint32 code);
    void finished(quint32 found);

private:
    void scanLoop();
    FileRecord readRecord(FileEntry& entry);
    void showProgress(std::uint64_t current);
    void pause();
    std::uint32_t find(std::vector<FileEntry>& batch, std::uint32_t start, std::uint32_t& count);

    VolumeContext* volume_ = nullptr;
    TypeSink typeSink_;
    std::atomic<bool> stop_{false};
    std::uint32_t found_ = 0;
    bool deep_ = false;
    int completionPause_ = 3000;
};

// Whether the deep scan reaches further than the plain one on the volume at `path` (or
// the partition): JFS has one, NTFS none (there all = 2 would list the records in use).
bool DeepScanApplies(const std::string& path, const std::optional<PartitionEntry>& partition);

// Buffers the per-file work reuses from file to file: the attribute list and the first
// block of data.
struct ScanBuffers {
    std::vector<std::uint8_t> attributes;
    std::vector<std::uint8_t> firstBlock;
};

// The record of one entry JFSFind returned, with what the extended attributes and the
// first 4096 bytes tell: name (or the recovery name), type, icon, no-data mark, texts.
FileRecord ScannedRecord(VolumeContext* volume, FileEntry& entry, ScanBuffers& buffers);

}  // namespace nalo
