/*
 * Keeps the file list in step with the open volume, the scan or folder tree that fills it, and the
 * commands that act on it. Records enter the model from the scan feed in undelete mode or from the
 * recovery tree in recovery mode, and pass the proxy's filter on their way to the view. OpenVolume
 * drives a change of volume: it ends the running scan, sets the mode, empties the list, opens the
 * volume and starts the scan or shows the tree. Scan signals come back through endScan and the
 * inserted-records handler, which renew the commands and the status text. The scan and the tree
 * read the volume's context, so they must be finished before that context goes.
 */
#include "file_list.h"

#include <QHeaderView>
#include <QMenu>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <utility>

#include "app_texts.h"
#include "command_states.h"
#include "command_table.h"
#include "deleted_scan.h"
#include "file_list_model.h"
#include "file_list_proxy.h"
#include "file_list_view.h"
#include "list_columns.h"
#include "list_sorting.h"
#include "profile.h"
#include "qt_text.h"
#include "recovery_tree.h"
#include "scan_feed.h"
#include "translate.h"
#include "volume_notice.h"

namespace nalo {

namespace {

const char* const kColumnTitleKeys[] = {"CCT_INODE",      "CCT_FILENAME", "CCT_TYPE",  "CCT_SIZE",   "CCT_LASTWRITE",
                                        "CCT_LASTACCESS", "CCT_CREATION", "CCT_FLAGS", "CCT_EA_SIZE",
                                        "CCT_ORIGINAL_FOLDER", "CCT_RECOVERABLE"};

// A path of rows from the top, to order selected records as the list shows them.
std::vector<int> RowPath(QModelIndex index) {
    std::vector<int> path;
    for (; index.isValid(); index = index.parent()) path.push_back(index.row());
    // The walk goes from the row up to the top, so the path is turned round: row 1 under top row 3
    // gives {3, 1}. Compared element by element, {3} comes before {3, 1}, and that before {4}: a
    // folder precedes its children.
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

FileList::FileList(CommandTable& commands, const IconSet& icons, QWidget* viewParent) : commands_(commands) {
    model_ = new FileListModel(&icons, this);
    QStringList titles;
    for (const char* key : kColumnTitleKeys) titles << TextOf(key);
    model_->setColumnTitles(titles);
    // JFS gives its inodes' change time there, as the records carry it.
    model_->setColumnToolTip(kColumnCreation, TextOf("CCT_CREATION_TIP"));
    model_->setNotReadWholeText(TextOf("FL_NOT_READ_WHOLE"));
    model_->setReadingText(TextOf("FL_READING"));
    proxy_ = new FileListProxy(this);
    proxy_->setSourceModel(model_);
    // The proxy asks filter_ afresh for each record, so a change in filter_ shows only once the
    // proxy's applyFilter has run.
    proxy_->setRecordFilter([this](const FileRecord& record) { return filter_.shows(record); });
    // The view must exist before the columns, the sorting and the tree, which take references to
    // it.
    buildView(viewParent);
    columns_ = new ListColumns(commands_, *view_, *model_, this);
    columns_->load();
    sorting_ = new ListSorting(commands_, *view_, *model_, this);
    tree_ = new RecoveryTree(*model_, *proxy_, *view_, this);
    connect(tree_, &RecoveryTree::readsEnded, this, &FileList::folderReadsEnded);
    scan_ = new ScanFeed(*model_, this);
    connectScan();
    UpdateCommandStates();
    // Comes last because SetMode uses the columns and the sorting made above.
    SetMode(true);
}

// The scan's thread and the tree's reader end before the volume they read closes.
FileList::~FileList() {
    if (volume() != nullptr) emit volumeClosing();
    // Deleted by hand: as QObject children they would go only in the base destructor, after the
    // member volume_ has already been destroyed.
    delete scan_;
    delete tree_;
    columns_->store();
}

QTreeView* FileList::view() const { return view_; }

int FileList::columnsWidth() const { return columns_->shownWidth(); }

void FileList::storeColumnLayout() const { columns_->store(); }

void FileList::buildView(QWidget* viewParent) {
    view_ = new FileListView(viewParent);
    view_->setObjectName(QStringLiteral("FileList1555"));
    view_->setModel(proxy_);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->header()->setDefaultAlignment(Qt::AlignCenter);
    connect(view_, &QWidget::customContextMenuRequested, this, &FileList::ShowContextMenu);
    connect(view_, &QTreeView::expanded, this, &FileList::ExpandRecord);
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileList::UpdateCommandStates);
    // A reset clears the selection without a selectionChanged signal, so the command states need
    // this second trigger.
    connect(proxy_, &QAbstractItemModel::modelReset, this, &FileList::UpdateCommandStates);

    contextMenu_ = new QMenu(view_);
    for (int id : {kUndelete, kViewFile, kViewEa}) contextMenu_->addAction(commands_.contextAction(id));
    TranslateMenu(contextMenu_);
    ApplyMenuFont(contextMenu_);
}

void FileList::connectScan() {
    connect(scan_, &ScanFeed::progressText, this, &FileList::setStatusText);
    connect(scan_, &ScanFeed::failed, this, &FileList::reportError);
    connect(scan_, &ScanFeed::recordsInserted, this, [this] {
        UpdateCommandStates();
        emit recordsInserted();
    });
    connect(scan_, &ScanFeed::ended, this, &FileList::endScan);
}

bool FileList::scanning() const { return scan_->running(); }

void FileList::reportError(std::uint32_t code) {
    if (reportError_) reportError_(code);
}

void FileList::setStatusText(const QString& text) {
    statusText_ = text;
    emit statusTextChanged(text);
}

void FileList::setCompletionPause(int milliseconds) { scan_->setCompletionPause(milliseconds); }

void FileList::applyFilter() {
    // A filter run brings back the records a content search had hidden; the criteria alone decide
    // again.
    filter_.forgetHidden();
    proxy_->applyFilter();
    showShownCount();
}

void FileList::HideUntilRefiltered(const std::vector<std::uint64_t>& inodes) {
    filter_.hide(inodes);
    // Calls the proxy directly, since this class's own applyFilter would forget the inodes just
    // hidden.
    proxy_->applyFilter();
    showShownCount();
}

// After a filter or a search: how many of the files found the list shows.
void FileList::showShownCount() {
    // While a scan runs the status line belongs to its progress texts, and a tree has no count of
    // files found.
    if (!undeleteMode_ || scanning()) return;
    const auto shown = static_cast<std::uint32_t>(proxy_->rowCount());
    const auto found = static_cast<std::uint32_t>(model_->topLevelCount());
    // With 40 of 100 records shown the text names both numbers; with all 100 shown it is the plain
    // completion text again.
    setStatusText(shown < found ? ShownText(shown, found) : CompletedText(found));
}

void FileList::SetMode(bool undelete) {
    undeleteMode_ = undelete;
    // Model and proxy change first, as the model's column count depends on the mode and the column
    // layout and order are applied to the new columns.
    model_->setUndeleteMode(undelete);
    proxy_->setUndeleteMode(undelete);
    view_->setRootIsDecorated(!undelete);
    view_->setItemsExpandable(!undelete);
    view_->setNameColumn(undelete ? int{kColumnFileName} : int{FileListModel::kTreeName});
    commands_.setUndeleteMode(undelete);
    columns_->apply(undelete);
    sorting_->apply(undelete);
    if (undelete) proxy_->applyFilter();
}

void FileList::SortBy(SortKey key, bool descending) { sorting_->sortBy(key, descending); }

void FileList::ToggleColumn(int column) {
    columns_->toggle(column);
    columns_->apply(undeleteMode_);
}

bool FileList::columnVisible(int column) const { return columns_->visible(column); }

void FileList::ToggleHideUnrecoverable() {
    filter_.setHideUnrecoverable(!filter_.hideUnrecoverable());
    commands_.action(kHideUnrecoverable)->setChecked(filter_.hideUnrecoverable());
    applyFilter();
}

void FileList::ShowContextMenu(const QPoint& position) {
    // The position is in the viewport's coordinates, as indexAt expects and as the mapping to the
    // screen below assumes.
    QModelIndex under = view_->indexAt(position);
    if (under.isValid())
        view_->selectionModel()->setCurrentIndex(under, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The row under the pointer was added to the selection, not put in its place, so the menu acts
    // on all rows selected before as well.
    contextMenu_->popup(view_->viewport()->mapToGlobal(position));
}

void FileList::RemoveAllRecords() {
    filter_.forgetHidden();
    // The feed and the tree let go of their state before the model destroys the records.
    scan_->clear();
    tree_->forget();
    model_->removeAllRecords();
}

std::vector<const FileRecord*> FileList::selectedRecords() const {
    // selectedRows promises no order, so each record is paired with its row path and the pairs are
    // sorted by path. Rows without a record are left out.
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
    // The record is passed on only when exactly one row is selected; for none or several it is
    // null and the count tells which.
    const FileRecord* first = rows.size() == 1 ? proxy_->record(rows.front()) : nullptr;
    commands_.applySelectionStates(ComputeSelectionStates(static_cast<int>(rows.size()), first));
}

// The start and stop commands follow the scan; so does the content search's lock, set
// while a scan runs and before the first one ended.
void FileList::showScanRunning(bool running) {
    commands_.SetStartEnabled(!running);
    commands_.SetStopEnabled(running);
    filter_.data().contentSearchLock = running ? 1 : 0;
}

bool FileList::OpenVolume(const VolumeChoice& choice) {
    // The running scan reads the context that open() is about to replace, so it is asked to stop
    // and waited for first.
    if (scanning()) {
        StopScan();
        waitForScanEnd();
    }
    const bool undelete = !choice.recovery;
    SetMode(undelete);
    scanMode_ = DeletedScanMode(choice.path, choice.partition.value_or(PartitionEntry{}), choice.deep);
    if (undelete) showScanRunning(true);
    RemoveAllRecords();
    // Listeners must hear this while the old context still exists, so that their reads can end
    // before open() replaces it.
    if (volume() != nullptr) emit volumeClosing();
    const std::uint32_t code = volume_.open(choice);
    // Set before the result is looked at, so that an error reported below already has the new
    // volume's name.
    SetErrorBoxVolume(volume_.name());
    if (code != 0) {
        // The old list is already gone here; only the scan commands are put back, and volumeOpened
        // is not emitted.
        if (undelete) showScanRunning(false);
        reportError(code);
        return false;
    }
    if (std::optional<std::string> notice = ShortVolumeNotice(volume())) ShowVolumeNotice(*notice);
    if (undelete) {
        StartScan();
    } else {
        setStatusText(QString());
        tree_->show(volume_.name(), volume_.partition());
    }
    emit volumeOpened(choice);
    return true;
}

void FileList::StartScan() {
    FilterData& filter = filter_.data();
    ResetTypeList(filter);
    // A chosen type is forgotten with the old list: the filter may no longer narrow.
    commands_.action(kFilter)->setChecked(filter.active());
    // The callback keeps a reference into filter_, which outlives the scan because the destructor
    // deletes scan_ in its body. The type list is reset above, before the new scan can add to it.
    scan_->start(volume(), [&filter](const std::string& type) { AddTypeText(filter, type); }, scanMode_,
                 IsNtfsVolume(volume_.name(), volume()->partition), Local8Bit(volume_.name()));
}

void FileList::StopScan() {
    // Only requests the stop. The lock stays set until endScan, which releases it and enables the
    // start command again.
    commands_.SetStopEnabled(false);
    filter_.data().contentSearchLock = 1;
    setStatusText(TextOf("SS_STOPPING_SCAN"));
    scan_->stop();
}

void FileList::waitForScanEnd() { scan_->waitForEnd(); }

bool FileList::readingFolders() const { return tree_->reading(); }

void FileList::waitForFolderReads() { tree_->waitForReads(); }

VolumeContext* FileList::folderReaderVolume() const { return tree_->readerVolume(); }

void FileList::ReceiveBatch(std::vector<FileRecord> records) { scan_->receiveBatch(std::move(records)); }

void FileList::endScan(quint32 found) {
    // The commands are set back before scanEnded goes out, so its listeners find the list ready
    // for a new scan or a content search.
    showScanRunning(false);
    setStatusText(scan_->stopRequested() ? StoppedText(found) : CompletedText(found));
    emit scanEnded();
}

void FileList::ExpandRecord(const QModelIndex& proxyIndex) {
    // The view reports proxy indexes, and the tree takes them as such. Without an open volume
    // there is nothing to read a folder from.
    if (volume() != nullptr) tree_->expand(proxyIndex);
}

}  // namespace nalo
