#include "file_list.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "app_texts.h"
#include "profile.h"
#include "qt_text.h"
#include "translate.h"
#include "command_states.h"
#include "command_table.h"
#include "directory_records.h"
#include "disk_partitions.h"
#include "disks.h"
#include "file_list_model.h"
#include "file_list_proxy.h"
#include "record_order.h"
#include "scan_worker.h"

namespace nalo {

namespace {

// The partition's device node (or disk image and number) as the drive dialog shows it;
// the disk letter and index when its disk no longer answers.
std::string PhysicalPartitionName(const PartitionEntry& partition) {
    const std::vector<std::string> disks = platform::PhysicalDiskPaths();
    if (partition.diskNumber >= 1 && partition.diskNumber <= disks.size()) {
        std::string name = partitions::NameOfPartitionAt(disks[partition.diskNumber - 1], partition.partitionStart);
        if (!name.empty()) return name;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/dev/hd%c%u", static_cast<char>(partition.diskNumber + 0x60),
                  partition.partitionIndex);
    return name;
}

// Batches of the scan are gathered this long before they enter the model, so the list
// grows smoothly however fast the volume answers.
constexpr int kFlushIntervalMs = 40;
// What has gathered enters in slices, each one insertion that keeps the window this
// long at most; the next slice follows as soon as the window has handled its events.
constexpr qint64 kSliceBudgetNs = 40'000'000;
constexpr std::size_t kFirstSliceSize = 8192;
constexpr std::size_t kLeastSliceSize = 1024;
constexpr std::size_t kLargestSliceSize = 262144;
constexpr std::uint32_t kRootInode = 2;

const char* const kColumnTitleKeys[] = {"CCT_INODE",      "CCT_FILENAME", "CCT_TYPE",  "CCT_SIZE",   "CCT_LASTWRITE",
                                        "CCT_LASTACCESS", "CCT_CREATION", "CCT_FLAGS", "CCT_EA_SIZE",
                                        "CCT_ORIGINAL_FOLDER", "CCT_RECOVERABLE"};

// A path of rows from the top, to order selected records as the list shows them.
std::vector<int> RowPath(QModelIndex index) {
    std::vector<int> path;
    for (; index.isValid(); index = index.parent()) path.push_back(index.row());
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

FileList::FileList(CommandTable& commands, const IconSet& icons, QWidget* viewParent)
    : commands_(commands), volume_(std::make_unique<VolumeContext>()) {
    std::memset(volume_.get(), 0, sizeof(VolumeContext));
    model_ = new FileListModel(&icons, this);
    QStringList titles;
    for (const char* key : kColumnTitleKeys) titles << TextOf(key);
    model_->setColumnTitles(titles);
    model_->setNotReadWholeText(TextOf("FL_NOT_READ_WHOLE"));
    proxy_ = new FileListProxy(this);
    proxy_->setSourceModel(model_);
    proxy_->setRecordFilter([this](const FileRecord& record) { return FilterRecord(record); });
    commands_.setContentSearchLock(&filter_.contentSearchLock);

    view_ = new QTreeView(viewParent);
    view_->setObjectName(QStringLiteral("FileList1555"));
    view_->setModel(proxy_);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->header()->setDefaultAlignment(Qt::AlignCenter);
    view_->header()->setSectionsMovable(false);
    view_->header()->setSortIndicatorShown(false);
    connect(view_, &QWidget::customContextMenuRequested, this, &FileList::ShowContextMenu);
    connect(view_, &QTreeView::expanded, this, &FileList::ExpandRecord);
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileList::UpdateCommandStates);
    connect(proxy_, &QAbstractItemModel::modelReset, this, &FileList::UpdateCommandStates);

    contextMenu_ = new QMenu(view_);
    for (int id : {kUndelete, kViewFile, kViewEa}) contextMenu_->addAction(commands_.contextAction(id));
    TranslateMenu(contextMenu_);
    ApplyMenuFont(contextMenu_);

    loadVisibleColumns();

    worker_ = new ScanWorker();
    worker_->moveToThread(&scanThread_);
    connect(&scanThread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &ScanWorker::batchFound, this,
            [this](const RecordBatch& batch) { ReceiveBatch(std::move(*batch)); }, Qt::QueuedConnection);
    connect(worker_, &ScanWorker::progress, this, &FileList::onScanProgress, Qt::QueuedConnection);
    connect(worker_, &ScanWorker::scanFailed, this,
            [this](quint32 code) {
                if (reportError_) reportError_(code);
            },
            Qt::QueuedConnection);
    connect(worker_, &ScanWorker::finished, this, &FileList::onScanFinished, Qt::QueuedConnection);
    scanThread_.setObjectName(QStringLiteral("scan"));
    scanThread_.start();

    sliceSize_ = kFirstSliceSize;
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, &FileList::flushPending);

    UpdateCommandStates();
    SetMode(true);
}

FileList::~FileList() {
    if (worker_ != nullptr) worker_->requestStop();
    scanThread_.quit();
    scanThread_.wait();
    closeVolume();
}

// Wide enough for what each column holds, measured in the list's font.
void FileList::setColumnWidths() {
    QFontMetrics metrics(view_->font());
    auto width = [&metrics](const char* sample) { return metrics.horizontalAdvance(QLatin1String(sample)) + 16; };
    const int widths[kColumnRecoverable + 1] = {28,
                                      width("0000000"),
                                      width("A long recovered file name.txt"),
                                      width("Exe or Dll"),
                                      width("000'000'000"),
                                      width("00.00.0000  00:00:00"),
                                      width("00.00.0000  00:00:00"),
                                      width("00.00.0000  00:00:00"),
                                      width("RAHS"),
                                      width("00000"),
                                      width("/a folder/of a deleted file"),
                                      width("100 %")};
    for (std::size_t i = 0; i < std::size(widths); ++i) {
        int column = static_cast<int>(i);
        int title = metrics.horizontalAdvance(model_->headerData(column, Qt::Horizontal).toString()) + 16;
        view_->setColumnWidth(column, std::max(widths[i], title));
    }
}

void FileList::closeVolume() {
    if (volumeOpen_) JFSClose(volume_.get());
    volumeOpen_ = false;
}

void FileList::setStatusText(const QString& text) {
    statusText_ = text;
    emit statusTextChanged(text);
}

void FileList::setCompletionPause(int milliseconds) { worker_->setCompletionPause(milliseconds); }

void FileList::applyFilter() {
    hiddenUntilRefiltered_.clear();
    proxy_->applyFilter();
}

void FileList::HideUntilRefiltered(const std::vector<std::uint64_t>& inodes) {
    hiddenUntilRefiltered_.insert(inodes.begin(), inodes.end());
    proxy_->applyFilter();
}

void FileList::SetMode(bool undelete) {
    undeleteMode_ = undelete;
    model_->setUndeleteMode(undelete);
    proxy_->setUndeleteMode(undelete);
    view_->setRootIsDecorated(!undelete);
    view_->setHeaderHidden(!undelete);
    view_->setItemsExpandable(!undelete);
    commands_.setUndeleteMode(undelete);
    if (undelete) {
        setColumnWidths();
        ToggleColumn(0);
        proxy_->applyFilter();
    }
}

void FileList::SortBy(int commandId) {
    for (int id = kSortInode; id <= kSortEaSize; ++id) commands_.action(id)->setChecked(id == commandId);
    model_->setSortKey(commandId);
}

void FileList::loadVisibleColumns() {
    visibleColumns_ = ReadVisibleColumns();
    for (std::size_t i = 0; i < kColumnCount; ++i)
        commands_.action(kFirstColumnSwitch + static_cast<int>(i))->setChecked(visibleColumns_[i]);
}

void FileList::ToggleColumn(int commandId) {
    if (commandId != 0) {
        auto column = static_cast<std::size_t>(commandId - kFirstColumnSwitch);
        if (column >= visibleColumns_.size()) return;
        visibleColumns_[column] = !visibleColumns_[column];
        commands_.action(commandId)->setChecked(visibleColumns_[column]);
    }
    if (undeleteMode_)
        for (std::size_t i = 0; i < kColumnCount; ++i) view_->setColumnHidden(static_cast<int>(i), !visibleColumns_[i]);
    if (commandId != 0) {
        WriteVisibleColumns(visibleColumns_);
    }
}

bool FileList::FilterRecord(const FileRecord& record) const {
    if (hiddenUntilRefiltered_.count(record.inode) != 0) return false;
    return nalo::FilterRecord(filter_, hideUnrecoverable_, record);
}

void FileList::ToggleHideUnrecoverable() {
    hideUnrecoverable_ = !hideUnrecoverable_;
    commands_.action(kHideUnrecoverable)->setChecked(hideUnrecoverable_);
    applyFilter();
}

void FileList::ShowContextMenu(const QPoint& position) {
    QModelIndex under = view_->indexAt(position);
    if (under.isValid())
        view_->selectionModel()->setCurrentIndex(under, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    contextMenu_->popup(view_->viewport()->mapToGlobal(position));
}

void FileList::RemoveAllRecords() {
    hiddenUntilRefiltered_.clear();
    pending_.clear();
    sliceSize_ = kFirstSliceSize;
    flushTimer_.stop();
    flushTimer_.setInterval(kFlushIntervalMs);
    model_->removeAllRecords();
}

std::vector<const FileRecord*> FileList::selectedRecords() const {
    QModelIndexList rows = view_->selectionModel()->selectedRows();
    std::vector<std::pair<std::vector<int>, const FileRecord*>> ordered;
    ordered.reserve(static_cast<std::size_t>(rows.size()));
    for (const QModelIndex& row : rows)
        if (const FileRecord* record = proxy_->record(row)) ordered.emplace_back(RowPath(row), record);
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const FileRecord*> records;
    for (const auto& entry : ordered) records.push_back(entry.second);
    return records;
}

const FileRecord* FileList::firstSelected() const {
    std::vector<const FileRecord*> records = selectedRecords();
    return records.empty() ? nullptr : records.front();
}

void FileList::UpdateCommandStates() {
    QModelIndexList rows = view_->selectionModel()->selectedRows();
    const FileRecord* first = rows.size() == 1 ? proxy_->record(rows.front()) : nullptr;
    commands_.applySelectionStates(ComputeSelectionStates(static_cast<int>(rows.size()), first));
}

bool FileList::OpenVolume(const VolumeChoice& choice) {
    if (scanning_) {
        StopScan();
        waitForScanEnd();
    }
    bool undelete = !choice.recovery;
    SetMode(undelete);
    scanMode_ = DeletedScanMode(choice.path, choice.partition.value_or(PartitionEntry{}), choice.deep);
    if (undelete) {
        commands_.SetStartEnabled(false);
        commands_.SetStopEnabled(true);
    }
    RemoveAllRecords();
    closeVolume();
    std::memset(volume_.get(), 0, sizeof(VolumeContext));
    if (choice.partition && choice.partition->diskNumber == 0) {
        volume_->partition = *choice.partition;  // a partition of the whole disk the path names
        volumeName_ = choice.path;
    } else if (choice.partition) {
        volume_->partition = *choice.partition;
        volumeName_ = PhysicalPartitionName(*choice.partition);
    } else {
        volumeName_ = choice.path;
    }
    std::uint32_t code = JFSOpen(volumeName_.c_str(), volume_.get());
    if (code != 0) {
        if (undelete) {
            commands_.SetStopEnabled(false);
            commands_.SetStartEnabled(true);
        }
        if (reportError_) reportError_(code);
        return false;
    }
    volumeOpen_ = true;
    std::atomic_ref<std::uint32_t>(volume_->scanCancel).store(0);
    if (undelete) StartScan();
    else BuildTree();
    return true;
}

void FileList::StartScan() {
    ResetTypeList(filter_);
    worker_->prepare(volume_.get(), [this](const std::string& type) { AddTypeText(filter_, type); }, scanMode_,
                     IsNtfsVolume(volumeName_, volume_->partition));
    scanning_ = true;
    shownPercent_ = -1;
    QMetaObject::invokeMethod(worker_, &ScanWorker::run, Qt::QueuedConnection);
}

void FileList::StopScan() {
    commands_.SetStopEnabled(false);
    setStatusText(TextOf("SS_STOPPING_SCAN"));
    worker_->requestStop();
}

void FileList::waitForScanEnd() {
    if (!scanning_) return;
    QEventLoop loop;
    connect(this, &FileList::scanEnded, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Every batch reports; the text changes when the percentage does, else ten times a
// second at most, which is as often as anyone can read it.
void FileList::onScanProgress(int percent, quint32 found) {
    if (worker_->stopRequested()) return;  // the stop text stays until the end
    constexpr qint64 kProgressIntervalMs = 100;
    if (percent == shownPercent_ && progressShown_.isValid() && progressShown_.elapsed() < kProgressIntervalMs) return;
    shownPercent_ = percent;
    progressShown_.start();
    setStatusText(ScanningText(QString::fromLocal8Bit(volumeName_.c_str()), percent, found));
}

void FileList::ReceiveBatch(std::vector<FileRecord> records) {
    std::move(records.begin(), records.end(), std::back_inserter(pending_));
    if (!flushTimer_.isActive()) flushTimer_.start();
}

void FileList::flushPending() {
    flushTimer_.stop();
    if (!pending_.empty()) insertSlice();
    if (!pending_.empty()) {
        flushTimer_.start(0);
        return;
    }
    flushTimer_.setInterval(kFlushIntervalMs);
    if (finishedFound_) endScan(*std::exchange(finishedFound_, std::nullopt));
}

// The oldest gathered records, as many as fit the budget by the last slice's time.
void FileList::insertSlice() {
    QElapsedTimer took;
    took.start();
    const std::size_t count = std::min(sliceSize_, pending_.size());
    std::vector<FileRecord> slice(std::make_move_iterator(pending_.begin()),
                                  std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(count)));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    const bool merged = model_->appendRecords(std::move(slice)) == FileListModel::Insertion::Merged;
    UpdateCommandStates();
    // Records that follow the shown ones cost what they are: the next slice is as many as
    // fit the budget. Records that interleave cost the whole list's reordering: the next
    // slice is a share of the list, so a long list is not reordered once per few records.
    if (count == sliceSize_) {
        const double nanoseconds = static_cast<double>(std::max<qint64>(took.nsecsElapsed(), 1));
        const double scaled = std::min(static_cast<double>(count) * kSliceBudgetNs / nanoseconds, 2.0 * count);
        const std::size_t fitting = std::clamp(static_cast<std::size_t>(scaled), kLeastSliceSize, kLargestSliceSize);
        sliceSize_ = merged ? std::max(fitting, model_->topLevelCount() / 2) : fitting;
    }
    emit recordsInserted();
}

// The scan's end shows once its last records are in the list.
void FileList::onScanFinished(quint32 found) {
    finishedFound_ = found;
    flushPending();
}

void FileList::endScan(quint32 found) {
    scanning_ = false;
    commands_.SetStopEnabled(false);
    commands_.SetStartEnabled(true);
    setStatusText(CompletedText(found));
    emit scanEnded();
}

void FileList::BuildTree() {
    setStatusText(QString());
    FileRecord root;
    root.fileName = volumeName_;
    root.inode = kRootInode;
    root.attributes = FILE_ATTR_DIRECTORY;
    root.icon = IconIndex::LocalDrive;
    std::vector<FileRecord> top;
    top.push_back(std::move(root));
    model_->appendRecords(std::move(top));
    LoadChildren(model_->index(0, 0));
    view_->expand(proxy_->mapFromSource(model_->index(0, 0)));
}

void FileList::LoadChildren(const QModelIndex& sourceParent) {
    const FileRecord* parent = model_->record(sourceParent);
    if (parent == nullptr) return;
    std::uint32_t code = 0;
    // Only the root holds NTFS's own files: the volume is probed for it there alone.
    const bool ntfs = parent->inode == kRootInode && IsNtfsVolume(volumeName_, volume_->partition);
    std::vector<FileRecord> children =
        ReadDirectoryRecords(volume_.get(), static_cast<std::uint32_t>(parent->inode), &code, ntfs);
    model_->appendRecords(std::move(children), sourceParent);
    model_->setListingCode(sourceParent, code);
}

void FileList::ExpandRecord(const QModelIndex& proxyIndex) {
    if (!volumeOpen_) return;
    std::atomic_ref<std::uint32_t>(volume_->scanCancel).store(0);
    QModelIndex source = proxy_->mapToSource(proxyIndex);
    FileRecord* record = model_->mutableRecord(source);
    if (record == nullptr || record->childrenLoaded) return;
    record->childrenLoaded = true;
    int children = model_->rowCount(source);
    // A file has no entries: only directories are asked for theirs.
    for (int row = 0; row < children; ++row) {
        QModelIndex child = model_->index(row, 0, source);
        if (model_->record(child)->isDirectory()) LoadChildren(child);
    }
}

}  // namespace nalo
