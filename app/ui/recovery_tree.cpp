/*
 * Fills the list's model as a tree while a worker on its own thread reads the folders. request()
 * numbers each read, remembers the folder's row in requests_ and queues the call; receive() finds
 * the row by that number and adds the records under it. Calls to the worker run in the order they
 * were queued, so show() must queue the opening before the root's read. requests_ is used on this
 * object's thread alone and tells whether answers are still due.
 */
#include "recovery_tree.h"

#include <QEventLoop>
#include <QTreeView>

#include "file_list_model.h"
#include "file_list_proxy.h"
#include "folder_reader.h"

namespace nalo {

RecoveryTree::RecoveryTree(FileListModel& model, FileListProxy& proxy, QTreeView& view, QObject* parent)
    : QObject(parent), model_(model), proxy_(proxy), view_(view) {
    // The worker has no parent, because Qt does not move an object with a parent to another
    // thread; the thread's finished signal deletes it instead.
    reader_ = new FolderReadWorker();
    reader_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, reader_, &QObject::deleteLater);
    connect(reader_, &FolderReadWorker::folderRead, this, &RecoveryTree::receive, Qt::QueuedConnection);
    thread_.setObjectName(QStringLiteral("folders"));
    thread_.start();
}

RecoveryTree::~RecoveryTree() {
    thread_.quit();
    // A QThread must not be destroyed while it runs, so the destructor waits for a read in
    // progress.
    thread_.wait();
}

VolumeContext* RecoveryTree::readerVolume() const { return reader_->volume(); }

void RecoveryTree::show(const std::string& volumeName, const PartitionEntry& partition) {
    QMetaObject::invokeMethod(reader_, [reader = reader_, volumeName, partition] { reader->open(volumeName, partition); },
                              Qt::QueuedConnection);
    FileRecord root;
    root.fileName = volumeName;
    root.inode = kRootInode;
    root.attributes = FILE_ATTR_DIRECTORY;
    root.icon = IconIndex::LocalDrive;
    std::vector<FileRecord> top;
    top.push_back(std::move(root));
    model_.appendRecords(std::move(top));
    request(model_.index(0, 0));
    // request() has already moved the counter on: if the root got number 7, nextRequest_ is now 8.
    rootRequest_ = nextRequest_ - 1;
}

void RecoveryTree::forget() {
    const bool wasReading = reading();
    // The numbering goes on and is not reset, so a late answer cannot match a read of the next
    // tree.
    requests_.clear();
    rootRequest_ = 0;
    QMetaObject::invokeMethod(reader_, [reader = reader_] { reader->close(); }, Qt::QueuedConnection);
    if (wasReading) emit readsEnded();
}

void RecoveryTree::request(const QModelIndex& sourceFolder) {
    const FileRecord* folder = model_.record(sourceFolder);
    if (folder == nullptr) return;
    const quint64 id = nextRequest_++;
    // A persistent index follows its row when others are added, and turns invalid when the row is
    // removed.
    requests_.emplace(id, QPersistentModelIndex(sourceFolder));
    model_.setReading(sourceFolder, true);
    const auto inode = static_cast<quint32>(folder->inode);
    QMetaObject::invokeMethod(reader_, [reader = reader_, id, inode] { reader->read(id, inode); },
                              Qt::QueuedConnection);
}

void RecoveryTree::receive(quint64 request, const RecordBatch& records, quint32 code) {
    auto asked = requests_.find(request);
    if (asked == requests_.end()) return;  // a tree forgotten since
    const QModelIndex folder = asked->second;
    requests_.erase(asked);
    if (folder.isValid()) {
        model_.setReading(folder, false);
        model_.appendRecords(std::move(*records), folder);
        model_.setListingCode(folder, code);
        // A folder opened before its entries arrived reads theirs now.
        if (model_.record(folder)->childrenLoaded) requestChildren(folder);
        if (request == rootRequest_) view_.expand(proxy_.mapFromSource(folder));
    }
    // Checked after requestChildren(), so that the reads it has just asked for keep the wait
    // going.
    if (!reading()) emit readsEnded();
}

void RecoveryTree::expand(const QModelIndex& proxyIndex) {
    const QModelIndex source = proxy_.mapToSource(proxyIndex);
    FileRecord* record = model_.mutableRecord(source);
    // childrenLoaded marks that the folders inside were asked for, so a second expansion asks
    // nothing. If this folder's own entries have not arrived, no rows are found below and
    // receive() asks later.
    if (record == nullptr || record->childrenLoaded) return;
    record->childrenLoaded = true;
    requestChildren(source);
}

// A file has no entries: only directories are asked for theirs.
void RecoveryTree::requestChildren(const QModelIndex& sourceFolder) {
    for (int row = 0; row < model_.rowCount(sourceFolder); ++row) {
        const QModelIndex child = model_.index(row, 0, sourceFolder);
        if (model_.record(child)->isDirectory()) request(child);
    }
}

void RecoveryTree::waitForReads() {
    // With no read due, readsEnded would not come and the loop would not end.
    if (!reading()) return;
    QEventLoop loop;
    connect(this, &RecoveryTree::readsEnded, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace nalo
