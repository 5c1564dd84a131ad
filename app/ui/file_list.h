// The deleted-file list: the view and its model, the open volume, the scan and the
// recovery tree, sorting, filtering, column switches and the context menu.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "command_ids.h"
#include "file_record.h"
#include "filter.h"
#include "profile_blocks.h"
#include "record_queue.h"
#include "tessel.h"

class QMenu;
class QTreeView;
class QWidget;

namespace nalo {

class CommandTable;
class FileListModel;
class FileListProxy;
class IconSet;
class ScanWorker;

// What the drive selection (or the command line) chose.
struct VolumeChoice {
    std::string path;                        // a block device or an image file
    std::optional<PartitionEntry> partition; // a partition of a physical disk instead
    bool recovery = false;
    bool deep = false;                       // the deep scan: removed folders' files too (JFS)
};

class FileList : public QObject {
    Q_OBJECT
public:
    FileList(CommandTable& commands, const IconSet& icons, QWidget* viewParent);
    ~FileList() override;

    QTreeView* view() const { return view_; }
    FileListModel* model() const { return model_; }
    FileListProxy* proxy() const { return proxy_; }
    VolumeContext* volume() const { return volumeOpen_ ? volume_.get() : nullptr; }
    const std::string& volumeName() const { return volumeName_; }
    bool undeleteMode() const { return undeleteMode_; }
    bool scanning() const { return scanning_; }
    const QString& statusText() const { return statusText_; }

    void SetMode(bool undelete);
    void SortBy(int commandId);
    void ToggleColumn(int commandId);  // 0 applies the flags without toggling or storing
    bool columnVisible(int column) const { return visibleColumns_[static_cast<std::size_t>(column)]; }
    void ToggleHideUnrecoverable();
    bool hideUnrecoverable() const { return hideUnrecoverable_; }
    void ShowContextMenu(const QPoint& position);
    void RemoveAllRecords();

    bool OpenVolume(const VolumeChoice& choice);
    void StopScan();
    void ExpandRecord(const QModelIndex& proxyIndex);

    // Selection, in the list's order.
    std::vector<const FileRecord*> selectedRecords() const;
    const FileRecord* firstSelected() const;
    void UpdateCommandStates();

    // The filter's criteria, its content-search lock and the type texts the scans met.
    FilterData& filterData() { return filter_; }
    // Shows and hides the records again by the filter.
    void applyFilter();
    // Hides records (those the content search did not find) until the filter runs again.
    void HideUntilRefiltered(const std::vector<std::uint64_t>& inodes);

    // How errors of the library are shown (the error box unless replaced).
    void setErrorReporter(std::function<void(std::uint32_t)> reporter) { reportError_ = std::move(reporter); }
    void setCompletionPause(int milliseconds);
    // Blocks until a running scan has ended and its records are in the model.
    void waitForScanEnd();
    // One batch of scanned records; batches that arrive close together enter the model
    // together, in slices that each keep the window only briefly.
    void ReceiveBatch(std::vector<FileRecord> records);

signals:
    void statusTextChanged(const QString& text);
    void scanEnded();
    void recordsInserted();

private:
    void setStatusText(const QString& text);
    void StartScan();
    void BuildTree();
    void LoadChildren(const QModelIndex& sourceParent);
    void flushPending();
    void insertSlice();
    void endScan(quint32 found);
    void onScanProgress(int percent, quint32 found);
    void onScanFinished(quint32 found);
    bool FilterRecord(const FileRecord& record) const;
    void loadVisibleColumns();
    void setColumnWidths();
    void closeVolume();

    CommandTable& commands_;
    QTreeView* view_ = nullptr;
    FileListModel* model_ = nullptr;
    FileListProxy* proxy_ = nullptr;
    QMenu* contextMenu_ = nullptr;

    std::unique_ptr<VolumeContext> volume_;
    bool volumeOpen_ = false;
    std::string volumeName_;
    bool undeleteMode_ = true;
    std::uint32_t scanMode_ = 0;  // JFSFind's `all` for the volume's scan
    bool hideUnrecoverable_ = false;
    std::set<std::uint64_t> hiddenUntilRefiltered_;
    std::array<bool, kColumnCount> visibleColumns_{};

    QThread scanThread_;
    ScanWorker* worker_ = nullptr;
    bool scanning_ = false;
    RecordQueue pending_;
    std::size_t sliceSize_ = 0;  // records of the next slice
    std::optional<quint32> finishedFound_;  // the scan has ended: shown once pending_ is in
    QTimer flushTimer_;

    FilterData filter_;

    QString statusText_;
    int shownPercent_ = -1;
    QElapsedTimer progressShown_;
    std::function<void(std::uint32_t)> reportError_;
};

}  // namespace nalo
