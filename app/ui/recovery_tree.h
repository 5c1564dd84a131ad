// The recovery tree: the volume's row on top, each folder's entries read by the folder
// reader on its own thread, one level ahead of what is expanded so that the folders shown
// know whether they hold anything. A folder being read says "reading…" until its entries
// arrive.
#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QThread>
#include <map>
#include <string>

#include "file_record.h"
#include "scan_worker.h"
#include "tessel.h"

class QTreeView;

namespace nalo {

class FileListModel;
class FileListProxy;
class FolderReadWorker;

class RecoveryTree : public QObject {
    Q_OBJECT
public:
    RecoveryTree(FileListModel& model, FileListProxy& proxy, QTreeView& view, QObject* parent = nullptr);
    ~RecoveryTree() override;

    // The volume's row and the reading of its root; the root opens once it is read.
    void show(const std::string& volumeName, const PartitionEntry& partition);
    // Reads the entries of the folders in the folder just expanded, once.
    void expand(const QModelIndex& proxyIndex);
    // Answers in flight are dropped: the model is about to forget the tree.
    void forget();
    bool reading() const { return !requests_.empty(); }
    // Blocks until every folder asked for has arrived.
    void waitForReads();
    // The context the folders are read through (its own), for a test that fails its reads.
    VolumeContext* readerVolume() const;

signals:
    void readsEnded();

private:
    void request(const QModelIndex& sourceFolder);
    void requestChildren(const QModelIndex& sourceFolder);
    void receive(quint64 request, const RecordBatch& records, quint32 code);

    FileListModel& model_;
    FileListProxy& proxy_;
    QTreeView& view_;
    QThread thread_;
    FolderReadWorker* reader_ = nullptr;
    std::map<quint64, QPersistentModelIndex> requests_;
    quint64 nextRequest_ = 1;
    quint64 rootRequest_ = 0;
};

}  // namespace nalo
