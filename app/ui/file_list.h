// The deleted-file list: the view over its model and proxy, in undelete mode (the scan's
// flat list) or recovery mode (the volume's tree), with the selection and the states of
// the commands that follow it. Its parts do the rest: the open volume, the scan feed, the
// recovery tree, the columns, the order and the filter.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file_record.h"
#include "list_filter.h"
#include "opened_volume.h"
#include "sort_key.h"

class QMenu;
class QModelIndex;
class QPoint;
class QTreeView;
class QWidget;

namespace nalo {

class CommandTable;
class FileListModel;
class FileListProxy;
class IconSet;
class FileListView;
class ListColumns;
class ListSorting;
class RecoveryTree;
class ScanFeed;

class FileList : public QObject {
    Q_OBJECT
public:
    FileList(CommandTable& commands, const IconSet& icons, QWidget* viewParent);
    ~FileList() override;

    QTreeView* view() const;
    FileListModel* model() const { return model_; }
    FileListProxy* proxy() const { return proxy_; }
    VolumeContext* volume() const { return volume_.context(); }
    const std::string& volumeName() const { return volume_.name(); }
    bool undeleteMode() const { return undeleteMode_; }
    bool scanning() const;
    const QString& statusText() const { return statusText_; }

    void SetMode(bool undelete);
    void SortBy(SortKey key, bool descending = false);
    // Switches column 0 to 9 and stores the switches.
    void ToggleColumn(int column);
    bool columnVisible(int column) const;
    void ToggleHideUnrecoverable();
    bool hideUnrecoverable() const { return filter_.hideUnrecoverable(); }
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
    FilterData& filterData() { return filter_.data(); }
    // Shows and hides the records again by the filter.
    void applyFilter();
    // Hides records (those the content search did not find) until the filter runs again.
    void HideUntilRefiltered(const std::vector<std::uint64_t>& inodes);

    // What the undelete mode's shown columns take side by side.
    int columnsWidth() const;
    // Keeps the widths and order of the columns in the profile.
    void storeColumnLayout() const;

    // How errors of the library are shown (the error box unless replaced).
    void setErrorReporter(std::function<void(std::uint32_t)> reporter) { reportError_ = std::move(reporter); }
    void setCompletionPause(int milliseconds);
    // Blocks until a running scan has ended and its records are in the model.
    void waitForScanEnd();
    // Whether folders of the recovery tree are being read; blocks until they have arrived.
    bool readingFolders() const;
    void waitForFolderReads();
    // The context the recovery tree reads its folders through, for tests.
    VolumeContext* folderReaderVolume() const;
    // One batch of scanned records (see ScanFeed::receiveBatch).
    void ReceiveBatch(std::vector<FileRecord> records);

signals:
    void statusTextChanged(const QString& text);
    void scanEnded();
    void recordsInserted();
    void folderReadsEnded();
    // The volume is open and shows (the choice as it was made).
    void volumeOpened(const VolumeChoice& choice);
    // Before the open volume is closed (a new one chosen, or the end): work that reads it
    // on other threads ends now.
    void volumeClosing();

private:
    void buildView(QWidget* viewParent);
    void connectScan();
    void setStatusText(const QString& text);
    void showScanRunning(bool running);
    void StartScan();
    void endScan(quint32 found);
    void reportError(std::uint32_t code);
    void showShownCount();

    CommandTable& commands_;
    FileListModel* model_ = nullptr;
    FileListProxy* proxy_ = nullptr;
    FileListView* view_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    ListColumns* columns_ = nullptr;
    ListSorting* sorting_ = nullptr;
    ScanFeed* scan_ = nullptr;
    RecoveryTree* tree_ = nullptr;

    OpenedVolume volume_;
    bool undeleteMode_ = true;
    std::uint32_t scanMode_ = 0;  // JFSFind's `all` for the volume's scan
    ListFilter filter_;
    QString statusText_;
    std::function<void(std::uint32_t)> reportError_;
};

}  // namespace nalo
