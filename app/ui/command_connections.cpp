/*
 * Wires the window's commands to the objects that carry them out. ConnectCommands hands the
 * command table to one helper for the File menu and one for the list's menus, and On ties a
 * command id's action to its receiver. The table must already hold its actions, and the wiring
 * must run only once: a second pass would make one trigger run its handler twice.
 */
#include "command_connections.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QTreeView>

#include "about_box.h"
#include "command_table.h"
#include "file_list.h"
#include "profile_blocks.h"
#include "list_export_action.h"
#include "main_window.h"
#include "recent_volumes.h"
#include "save_selection.h"
#include "select_drive_dialog.h"
#include "viewer_commands.h"

namespace nalo {

namespace {

// The handler: a member function of `receiver`, or a lambda that lives as long as it.
template <typename Receiver, typename Handler>
void On(const CommandTable& commands, int id, Receiver* receiver, Handler handler) {
    QObject::connect(commands.action(id), &QAction::triggered, receiver, handler);
}

void ConnectFileMenu(const CommandTable& commands, MainWindow& window, ViewerCommands& viewers) {
    FileList& list = window.fileList();
    // The lambda refers to the window and the list themselves, not to the local names, so it stays
    // valid after this function returns, as long as both objects live.
    On(commands, kStartScanning, &list, [&window, &list] {
        if (std::optional<VolumeChoice> choice = RunDriveDialog(&window, list.volumeName())) list.OpenVolume(*choice);
    });
    On(commands, kStopScanning, &list, &FileList::StopScan);
    On(commands, kUndelete, &list, [&window, &list] { SaveListSelection(&window, list); });
    On(commands, kViewFile, &viewers, &ViewerCommands::ViewFile);
    On(commands, kViewEa, &viewers, &ViewerCommands::ViewEA);
    On(commands, kExportList, &list, [&window, &list] { ExportListCommand(&window, list); });
    On(commands, kExit, &window, &QWidget::close);
    QObject::connect(&window.recentVolumes(), &RecentVolumes::chosen, &list, &FileList::OpenVolume);
}

void ConnectListMenus(const CommandTable& commands, FileList& list, ViewerCommands& viewers) {
    // Ids and enum values run in step: kSortInode + 3 sorts by SortKey 3. The index is captured by
    // value because the loop variable is gone when the action fires.
    for (int index = 0; index < kSortKeyCount; ++index)
        On(commands, kSortInode + index, &list, [&list, index] { list.SortBy(static_cast<SortKey>(index)); });
    for (int column = 0; column < static_cast<int>(kColumnCount); ++column)
        On(commands, kFirstColumnSwitch + column, &list, [&list, column] { list.ToggleColumn(column); });
    On(commands, kFilter, &viewers, &ViewerCommands::FilterCommand);
    On(commands, kHideUnrecoverable, &list, &FileList::ToggleHideUnrecoverable);
    // Enter or a double-click on a file: the file viewer, as View file would. The row the
    // view makes current when it takes the focus is not selected: Enter there means it.
    QAction* viewFile = commands.action(kViewFile);
    QObject::connect(list.view(), &QAbstractItemView::activated, viewFile, [&list, viewFile](const QModelIndex& index) {
        // Fetched at each activation, since a view gets a new selection model when its model is
        // set.
        QItemSelectionModel* selection = list.view()->selectionModel();
        // A row that is already selected is left alone, which keeps a selection of several rows
        // whole.
        if (!selection->isRowSelected(index.row(), index.parent()))
            selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Asked after the selection step, because a change of selection may change whether the
        // command is enabled.
        if (viewFile->isEnabled()) viewFile->trigger();
    });
}

}  // namespace

void ConnectCommands(MainWindow& window, ViewerCommands& viewers) {
    const CommandTable& commands = window.commands();
    ConnectFileMenu(commands, window, viewers);
    ConnectListMenus(commands, window.fileList(), viewers);
    On(commands, kAbout, &window, [&window] { ShowAbout(&window); });
}

}  // namespace nalo
