#include "list_sorting.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeView>

#include "command_table.h"
#include "file_list_model.h"

namespace nalo {

namespace {

// The keys follow the columns from the inode to the EA size, one each.
constexpr int kFirstSortedColumn = kColumnInode;

int ColumnOfKey(SortKey key) { return kFirstSortedColumn + static_cast<int>(key); }

bool KeyOfColumn(int column, SortKey& key) {
    const int index = column - kFirstSortedColumn;
    if (index < 0 || index >= kSortKeyCount) return false;
    key = static_cast<SortKey>(index);
    return true;
}

}  // namespace

ListSorting::ListSorting(CommandTable& commands, QTreeView& view, FileListModel& model, QObject* parent)
    : QObject(parent), commands_(commands), view_(view), model_(model) {
    connect(view_.header(), &QHeaderView::sortIndicatorChanged, this, &ListSorting::headerClicked);
}

void ListSorting::sortBy(SortKey key, bool descending) {
    for (int index = 0; index < kSortKeyCount; ++index)
        commands_.action(kSortInode + index)->setChecked(index == static_cast<int>(key));
    model_.setSortKey(key, descending);
    showArrow();
}

void ListSorting::apply(bool undeleteMode) {
    undeleteMode_ = undeleteMode;
    QHeaderView* header = view_.header();
    header->setSectionsClickable(undeleteMode);
    header->setSortIndicatorShown(undeleteMode);
    showArrow();
}

void ListSorting::showArrow() {
    if (!undeleteMode_) return;
    const QSignalBlocker quiet(view_.header());
    view_.header()->setSortIndicator(ColumnOfKey(model_.sortKey()),
                                     model_.descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// The header turns its arrow on a click (the other way on the same column); a column
// without a key gets the arrow of the key in use back.
void ListSorting::headerClicked(int column, Qt::SortOrder order) {
    SortKey key;
    if (!undeleteMode_ || !KeyOfColumn(column, key)) return showArrow();
    sortBy(key, order == Qt::DescendingOrder);
}

}  // namespace nalo
