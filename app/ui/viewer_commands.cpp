/*
 * Keeps two viewer windows on the first selected record of the file list, and runs the filter
 * dialog with the content search that may follow it. Selection changes reach the viewers through
 * FollowSelection, while a reset of the list's model clears them. The viewers and the search share
 * one reader thread, which is drained before a volume closes. A content search works on the rows
 * the filter has left and then hides those without a match.
 */
#include "viewer_commands.h"

#include <QAction>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMessageBox>
#include <QTreeView>

#include "command_states.h"
#include "command_table.h"
#include "content_search.h"
#include "ea_viewer.h"
#include "file_list.h"
#include "file_list_proxy.h"
#include "file_viewer.h"
#include "filter_dialog.h"
#include "job_thread.h"
#include "main_window.h"

namespace nalo {

// The viewers have no parent widget, so the unique_ptrs own them. Both hold the reader's raw
// pointer: it is declared before them, hence built first and destroyed last.
ViewerCommands::ViewerCommands(MainWindow& window)
    : window_(window),
      list_(window.fileList()),
      reader_(std::make_unique<JobThread>()),
      fileViewer_(std::make_unique<ViewINodeDialog>(nullptr, reader_.get())),
      eaViewer_(std::make_unique<ViewEADialog>(nullptr, reader_.get())) {
    // The viewers never keep the program running once the main window has closed.
    fileViewer_->setAttribute(Qt::WA_QuitOnClose, false);
    eaViewer_->setAttribute(Qt::WA_QuitOnClose, false);
    connect(&window, &MainWindow::closing, this, &ViewerCommands::CloseWithWindow);
    // This selection model belongs to the view's present model. The view must have its model by
    // now and keep it, since setModel would bring in another selection model without this
    // connection.
    connect(list_.view()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ViewerCommands::FollowSelection);
    // A new volume or scan: the windows forget the files of the old one.
    connect(list_.proxy(), &QAbstractItemModel::modelReset, this, &ViewerCommands::ForgetFiles);
    // No read of the viewers may outlive the volume it reads.
    connect(&list_, &FileList::volumeClosing, this, [this] { reader_->drain(); });
}

// Defined here, where the types behind the unique_ptrs are complete; the header only declares
// them.
ViewerCommands::~ViewerCommands() = default;

void ViewerCommands::CloseWithWindow() {
    fileViewer_->Hide();
    eaViewer_->Hide();
    fileViewer_->SaveSettings();
}

// Hands the first selected record to both viewers, or zeros when there is no volume, no selection
// or the command does not apply to it. The record is read only behind these checks, as `first` may
// be null.
void ViewerCommands::FollowSelection() {
    std::vector<const FileRecord*> selected = list_.selectedRecords();
    const FileRecord* first = selected.empty() ? nullptr : selected.front();
    const SelectionStates states = ComputeSelectionStates(static_cast<int>(selected.size()), first);
    VolumeContext* volume = list_.volume();
    const std::uint64_t fileInode = volume && first && states.viewFile ? first->inode : 0;
    // The 64-bit inode goes over as its low and high halves: 0x100000002 becomes 2 and 1.
    fileViewer_->SetFile(volume, static_cast<std::uint32_t>(fileInode), static_cast<std::uint32_t>(fileInode >> 32),
                         fileInode != 0 ? first->stream : 0);
    const bool withEa = volume && first && states.viewEa;
    eaViewer_->SetEaTarget(volume, withEa ? first->inode : 0, withEa ? first->eaSize : 0);
}

void ViewerCommands::ForgetFiles() {
    fileViewer_->SetFile(nullptr, 0, 0);
    eaViewer_->SetEaTarget(nullptr, 0, 0);
}

// Opening the window changes no selection and so sends no signal; FollowSelection is called by
// hand to give it the current record.
void ViewerCommands::ViewFile() {
    fileViewer_->Show();
    FollowSelection();
}

void ViewerCommands::ViewEA() {
    eaViewer_->ShowEaViewer();
    FollowSelection();
}

void ViewerCommands::FilterCommand() {
    FilterData& filter = list_.filterData();
    FilterDialog dialog(&window_, filter);
    // The checkable action flipped its mark on the click; only the filter decides it.
    QAction* mark = window_.commands().action(kFilter);
    if (dialog.Run() != 1) {
        mark->setChecked(filter.active());
        return;
    }
    // The call is a toggle, so the state is tested first: when the option is already on, toggling
    // would switch it off.
    if (filter.wantsContentSearch() && !list_.hideUnrecoverable()) list_.ToggleHideUnrecoverable();
    // The filter must be applied before the search, which takes its records from the rows still
    // shown.
    list_.applyFilter();
    if (filter.wantsContentSearch()) SearchContents();
    mark->setChecked(filter.active());
    // A content search is asked for anew each time. This is cleared last, after the filter has
    // been questioned above.
    filter.searchContents = 0;
}

void ViewerCommands::SearchContents() {
    VolumeContext* volume = list_.volume();
    if (!volume) return;
    // The eligible records: shown by the filter and with data, in the list's order.
    std::vector<SearchRecord> records;
    FileListProxy* proxy = list_.proxy();
    for (int row = 0; row < proxy->rowCount(); ++row) {
        const FileRecord* record = proxy->record(proxy->index(row, 0));
        if (record && !record->noData)
            records.push_back({static_cast<int>(records.size()), record->inode, record->size, record->fileName});
    }
    // The records are moved into the dialog below, so their inodes are kept here. A record's id is
    // its position: if id 1 of three is not found, inodes[1] goes to the hidden list.
    std::vector<std::uint64_t> inodes, hidden;
    for (const SearchRecord& record : records) inodes.push_back(record.inode);
    const FilterData& filter = list_.filterData();
    SProgressDialog search(&window_, volume, std::move(records), filter.searchText, filter.matchCase != 0,
                           reader_.get());
    // The lambda refers to local variables. That holds because the sender is local too, and the
    // connection ends with it.
    connect(&search, &SProgressDialog::recordSearched, this, [&](int id, bool found) {
        if (!found) hidden.push_back(inodes[static_cast<std::size_t>(id)]);
    });
    search.Run();
    list_.HideUntilRefiltered(hidden);
    // The files an abort left unsearched stay shown: the window says how many.
    searchNotice_ = search.aborted() && search.filesNotSearched() > 0
                        ? SearchAbortedNotice(search.filesNotSearched(), search.filesToSearch())
                        : QString();
    if (!searchNotice_.isEmpty()) QMessageBox::information(&window_, search.windowTitle(), searchNotice_);
}

// Takes the first shown row with that name. Without one, the selection and the viewers stay as
// they were.
bool ViewerCommands::ShowInViewers(const std::string& fileName) {
    FileListProxy* proxy = list_.proxy();
    for (int row = 0; row < proxy->rowCount(); ++row) {
        const QModelIndex index = proxy->index(row, 0);
        const FileRecord* record = proxy->record(index);
        if (!record || record->fileName != fileName) continue;
        list_.view()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list_.view()->scrollTo(index);
        ViewFile();
        ViewEA();
        // Blocks until the reader has finished the reads just started, because the attribute list
        // is used right after.
        reader_->waitForIdle();
        QListWidget* names = eaViewer_->attributeList();
        QList<QListWidgetItem*> icons = names->findItems(QStringLiteral(".ICON"), Qt::MatchExactly);
        if (!icons.isEmpty()) names->setCurrentItem(icons.front());
        else if (names->count() > 0) names->setCurrentRow(0);
        return true;
    }
    return false;
}

// For /tmp/shot.png the stem is /tmp/shot, giving /tmp/shot-file.png and /tmp/shot-ea.png. The
// result is also true when neither viewer is shown.
bool ViewerCommands::SaveViewerPictures(const QString& picture) const {
    const QFileInfo place(picture);
    const QString stem = place.path() + '/' + place.completeBaseName();
    bool saved = true;
    // save() stands before `saved` in both lines, so a failed first picture does not keep the
    // second from being written.
    if (fileViewer_->isViewerVisible()) saved = fileViewer_->grab().save(stem + "-file.png", "PNG") && saved;
    if (eaViewer_->isViewerVisible()) saved = eaViewer_->grab().save(stem + "-ea.png", "PNG") && saved;
    return saved;
}

}  // namespace nalo
