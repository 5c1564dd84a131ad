// The recovery tree's folders, read on a thread of their own: each request names a
// folder's inode and comes back by a queued signal with the folder's entries and the code
// its listing ended with. The reader opens the volume again into a context of its own, so
// that no context is read from two threads at once. It never touches a window.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

#include "scan_worker.h"
#include "tessel.h"

namespace nalo {

class FolderReadWorker : public QObject {
    Q_OBJECT
public:
    explicit FolderReadWorker(QObject* parent = nullptr);
    ~FolderReadWorker() override;

    // On the reader's thread: closes the volume read so far and opens `name` (with the
    // partition of a disk, diskNumber 0 for a volume path).
    void open(const std::string& name, const PartitionEntry& partition);
    void close();
    // On the reader's thread: the entries of `directory`, answered by folderRead.
    void read(quint64 request, quint32 directory);

    // The reader's own context, for a test that fails its reads while the reader is idle.
    VolumeContext* volume() const { return context_.get(); }

signals:
    void folderRead(quint64 request, nalo::RecordBatch records, quint32 code);

private:
    std::unique_ptr<VolumeContext> context_;
    bool called_ = false;        // JFSOpen was called on the context
    std::uint32_t openCode_ = 0; // what it answered
    bool ntfs_ = false;          // an NTFS volume: its root's listing leaves the volume's own files out
};

}  // namespace nalo
