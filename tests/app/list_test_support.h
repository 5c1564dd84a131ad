// What the tests of the window's list share: selecting a record by its inode, and a
// child of a folder in the recovery tree by its name.
#pragma once

#include <QItemSelectionModel>
#include <QTreeView>

#include <cstdint>
#include <string>

#include "file_list.h"
#include "file_list_proxy.h"

namespace windowtest {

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
