// What the tests of the window's list share: the main window with its viewers as nalo
// makes them, selecting a record by its inode, and a child of a folder in the recovery
// tree by its name.
#pragma once

#include <QItemSelectionModel>
#include <QSettings>
#include <QTreeView>

#include <cstdint>
#include <memory>
#include <string>

#include "command_connections.h"
#include "file_list.h"
#include "file_list_proxy.h"
#include "fixtures.h"
#include "icon_set.h"
#include "main_window.h"
#include "viewer_commands.h"

namespace windowtest {

// The main window, its viewers and its commands connected, on a profile of no settings;
// the scan shows no pause at its end.
struct WindowUnderTest {
    WindowUnderTest() {
        QSettings(QStringLiteral("Nalo"), QStringLiteral("Nalo")).clear();
        icons = std::make_unique<nalo::IconSet>();
        window = std::make_unique<nalo::MainWindow>(*icons);
        viewers = std::make_unique<nalo::ViewerCommands>(*window);
        nalo::ConnectCommands(*window, *viewers);
        window->fileList().setCompletionPause(0);
    }
    ~WindowUnderTest() {
        viewers.reset();
        window.reset();
    }
    std::unique_ptr<nalo::IconSet> icons;
    std::unique_ptr<nalo::MainWindow> window;
    std::unique_ptr<nalo::ViewerCommands> viewers;
};

inline std::uint32_t InodeIn(const char* image, const char* path) {
    return fixtures::LoadManifest(image).find(path)->inode;
}

// Selects the shown record of that inode alone; false when none is shown.
inline bool SelectInode(nalo::FileList& list, std::uint64_t inode) {
    nalo::FileListProxy* proxy = list.proxy();
    for (int row = 0; row < proxy->rowCount(); ++row)
        if (proxy->record(proxy->index(row, 0))->inode == inode) {
            list.view()->selectionModel()->select(proxy->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return true;
        }
    return false;
}

inline QModelIndex ChildNamed(const nalo::FileList& list, const QModelIndex& parent, const std::string& name) {
    for (int row = 0; row < list.proxy()->rowCount(parent); ++row) {
        QModelIndex child = list.proxy()->index(row, 0, parent);
        if (list.proxy()->record(child)->fileName == name) return child;
    }
    return QModelIndex();
}

}  // namespace windowtest
