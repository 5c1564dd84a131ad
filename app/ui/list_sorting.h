// The list's order in undelete mode: a key from the Sort menu or a click on a column's
// header, a second click on the same header for the descending order, the header's arrow
// and the menu's check mark always showing the same key.
#pragma once

#include <QObject>

#include "sort_key.h"

class QTreeView;

namespace nalo {

class CommandTable;
class FileListModel;

class ListSorting : public QObject {
    Q_OBJECT
public:
    ListSorting(CommandTable& commands, QTreeView& view, FileListModel& model, QObject* parent = nullptr);

    void sortBy(SortKey key, bool descending = false);
    // Headers sort in undelete mode only: the tree keeps folders first, then names.
    void apply(bool undeleteMode);

private:
    void headerClicked(int column, Qt::SortOrder order);
    void showArrow();

    CommandTable& commands_;
    QTreeView& view_;
    FileListModel& model_;
    bool undeleteMode_ = true;
};

}  // namespace nalo
