#include "file_list_view.h"

#include <QItemSelectionModel>

namespace nalo {

FileListView::FileListView(QWidget* parent) : QTreeView(parent) {}

// The search starts at the current row, in the column it matches.
void FileListView::keyboardSearch(const QString& search) {
    if (model() == nullptr || model()->rowCount(rootIndex()) == 0) return;
    QModelIndex current = currentIndex();
    if (!current.isValid()) current = model()->index(0, 0, rootIndex());
    if (current.column() != nameColumn_)
        selectionModel()->setCurrentIndex(current.siblingAtColumn(nameColumn_), QItemSelectionModel::NoUpdate);
    QTreeView::keyboardSearch(search);
}

}  // namespace nalo
