/*
 * Shows the top-level rows that the filter accepts and passes the levels below through row for
 * row. marks_ holds a 1 or 0 per top-level row of the model, and the mapping is computed from it:
 * the rank of a model row is its shown row, and selecting the n-th 1 leads back. The handlers
 * connected in setSourceModel keep marks_ as long as the model's top level, and change what is
 * shown only between the announcements views rely on. A new filter or mode goes through refilter;
 * a reset or a new order makes the marks afresh.
 */
#include "file_list_proxy.h"

#include <algorithm>

#include "file_list_model.h"

namespace nalo {

// A proxy index's internal pointer is the model's pointer of its parent record; the top
// level has none, so an index of it is made without looking up its record.
FileListProxy::FileListProxy(QObject* parent) : QAbstractProxyModel(parent) {}

void FileListProxy::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    // Removes the old model's connections to this proxy, so its signals cannot change marks made
    // for the new one.
    if (model_ != nullptr) disconnect(model_, nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    // Another kind of model gives null here: marks_ then stays empty and the proxy has no rows and
    // no columns.
    model_ = qobject_cast<FileListModel*>(source);
    marks_.clear();
    if (model_ != nullptr) {
        connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, &FileListProxy::sourceRowsAboutToBeInserted);
        connect(model_, &QAbstractItemModel::rowsInserted, this, &FileListProxy::sourceRowsInserted);
        connect(model_, &QAbstractItemModel::dataChanged, this, &FileListProxy::sourceDataChanged);
        connect(model_, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
        connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &FileListProxy::sourceAboutToBeReset);
        connect(model_, &QAbstractItemModel::modelReset, this, &FileListProxy::sourceReset);
        connect(model_, &QAbstractItemModel::layoutAboutToBeChanged, this, &FileListProxy::sourceLayoutAboutToBeChanged);
        connect(model_, &QAbstractItemModel::layoutChanged, this, &FileListProxy::sourceLayoutChanged);
        markAll(marksOf(0, model_->rowCount() - 1));
    }
    endResetModel();
}

void FileListProxy::setUndeleteMode(bool undelete) {
    undeleteMode_ = undelete;
    refilter();
}

void FileListProxy::setRecordFilter(RecordFilter filter) {
    filter_ = std::move(filter);
    refilter();
}

void FileListProxy::applyFilter() { refilter(); }

const FileRecord* FileListProxy::record(const QModelIndex& proxyIndex) const {
    return proxyIndex.isValid() && model_ != nullptr ? model_->record(mapToSource(proxyIndex)) : nullptr;
}

// sourceRow is a row of the model's top level. It is shown without asking the filter in recovery
// mode or when no filter is set, and also when the model gives no record for it.
bool FileListProxy::accepts(int sourceRow) const {
    if (!undeleteMode_ || !filter_) return true;
    const FileRecord* item = model_->record(model_->index(sourceRow, 0));
    return item == nullptr || filter_(*item);
}

// Both ends are included. An empty model asks for 0 to -1, which reserves nothing, skips the loop
// and gives an empty list.
std::vector<std::uint8_t> FileListProxy::marksOf(int first, int last) const {
    std::vector<std::uint8_t> marks;
    marks.reserve(static_cast<std::size_t>(std::max(last - first + 1, 0)));
    for (int row = first; row <= last; ++row) marks.push_back(accepts(row) ? 1 : 0);
    return marks;
}

void FileListProxy::markAll(const std::vector<std::uint8_t>& marks) {
    marks_.clear();
    marks_.insert(0, marks.begin(), marks.end());
}

// The filter's verdicts change as one layout change: every persistent index (selection,
// current row) follows its record, or goes when its record is hidden.
void FileListProxy::refilter() {
    if (model_ == nullptr) return;
    const std::vector<std::uint8_t> marks = marksOf(0, model_->rowCount() - 1);
    bool same = true;
    // marks_ has one entry per top-level row, so the two lists compare row by row. Equal verdicts
    // end here and spare the views a layout change.
    for (std::size_t row = 0; row < marks.size() && same; ++row) same = marks_[row] == marks[row];
    if (same) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList sources;
    // The old marks must still be in place here, and the new ones when mapFromSource runs below.
    // With marks 1, 0, 1 becoming 1, 1, 1, shown row 1 leads to model row 2, which afterwards is
    // shown row 2.
    for (const QModelIndex& index : from) sources.append(mapToSource(index));
    markAll(marks);
    QModelIndexList to;
    // A record now hidden gives an invalid index, which is appended all the same: the two lists
    // are paired by position.
    for (const QModelIndex& source : sources) to.append(mapFromSource(source));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
}

// New rows of the top level are marked hidden first, so the proxy stays whole while it
// announces the ones the filter lets through, which follow each other there too.
void FileListProxy::topRowsInserted(int first, int last) {
    const std::vector<std::uint8_t> shown = marksOf(first, last);
    hidden_.assign(shown.size(), 0);
    // Zeros leave the number of shown rows as it was, so rowCount is still the old one when
    // beginInsertRows is called. Take marks 1, 0, 1 and two rows inserted at 1, of which the first
    // is shown: they become 1, 0, 0, 0, 1, the rank of row 1 is 1, shown row 1 is announced, and
    // the replacement gives 1, 1, 0, 0, 1.
    marks_.insert(static_cast<std::size_t>(first), hidden_.begin(), hidden_.end());
    const auto count = static_cast<int>(std::count(shown.begin(), shown.end(), 1));
    if (count == 0) return;
    const int at = static_cast<int>(marks_.rank(static_cast<std::size_t>(first)));
    beginInsertRows(QModelIndex(), at, at + count - 1);
    marks_.replace(static_cast<std::size_t>(first), shown.begin(), shown.end());
    endInsertRows();
}

// Top-level rows wait for rowsInserted, since the filter cannot read their records before they are
// in the model. Below that level first and last hold unchanged.
void FileListProxy::sourceRowsAboutToBeInserted(const QModelIndex& parent, int first, int last) {
    if (!parent.isValid()) return;
    const QModelIndex shownParent = mapFromSource(parent);
    if (shownParent.isValid()) beginInsertRows(shownParent, first, last);
}

// For a level below the top, the test of the parent repeats the one made before the insertion, so
// that beginInsertRows and endInsertRows stay paired.
void FileListProxy::sourceRowsInserted(const QModelIndex& parent, int first, int last) {
    if (!parent.isValid()) topRowsInserted(first, last);
    else if (mapFromSource(parent).isValid()) endInsertRows();
}

void FileListProxy::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    if (topLeft.parent().isValid()) {
        const QModelIndex first = mapFromSource(topLeft), last = mapFromSource(bottomRight);
        if (first.isValid() && last.isValid()) emit dataChanged(first, last, roles);
        return;
    }
    // Hidden rows may lie inside the range, so the shown ones are announced one by one.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex first = mapFromSource(topLeft.siblingAtRow(row));
        if (first.isValid()) emit dataChanged(first, first.siblingAtColumn(bottomRight.column()), roles);
    }
}

void FileListProxy::sourceAboutToBeReset() { beginResetModel(); }

void FileListProxy::sourceReset() {
    markAll(marksOf(0, model_->rowCount() - 1));
    endResetModel();
}

// The model reorders its rows (a new sort key): its own persistent indexes follow them,
// so each of ours is kept as one of the model's until the marks are made again.
void FileListProxy::sourceLayoutAboutToBeChanged() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    changing_ = persistentIndexList();
    changingSources_.clear();
    for (const QModelIndex& index : changing_) changingSources_.emplace_back(mapToSource(index));
}

void FileListProxy::sourceLayoutChanged() {
    // The marks come first, because mapFromSource reads them to place the records in their new
    // order.
    markAll(marksOf(0, model_->rowCount() - 1));
    QModelIndexList to;
    for (const QPersistentModelIndex& source : changingSources_) to.append(mapFromSource(source));
    changePersistentIndexList(changing_, to);
    changing_.clear();
    changingSources_.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex FileListProxy::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || model_ == nullptr) return QModelIndex();
    // A null pointer means the top level, where the row counts shown records only; below it the
    // row is already the model's own.
    if (proxyIndex.internalPointer() == nullptr) {
        if (proxyIndex.row() >= rowCount()) return QModelIndex();
        return model_->index(static_cast<int>(marks_.select(static_cast<std::size_t>(proxyIndex.row()))), proxyIndex.column());
    }
    return model_->index(proxyIndex.row(), proxyIndex.column(), model_->indexOfPointer(proxyIndex.internalPointer()));
}

QModelIndex FileListProxy::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid()) return QModelIndex();
    const QModelIndex sourceParent = sourceIndex.parent();
    if (sourceParent.isValid()) return createIndex(sourceIndex.row(), sourceIndex.column(), sourceParent.internalPointer());
    const auto row = static_cast<std::size_t>(sourceIndex.row());
    // A row that is hidden, or has no mark yet, has no index in the proxy.
    if (row >= marks_.size() || marks_[row] == 0) return QModelIndex();
    return createIndex(static_cast<int>(marks_.rank(row)), sourceIndex.column(), nullptr);
}

// A view lays out a long list by one index per row: the top level's come without a lookup.
QModelIndex FileListProxy::index(int row, int column, const QModelIndex& parent) const {
    if (!parent.isValid()) {
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return QModelIndex();
        return createIndex(row, column, nullptr);
    }
    if (!hasIndex(row, column, parent)) return QModelIndex();
    return createIndex(row, column, mapToSource(parent).internalPointer());
}

QModelIndex FileListProxy::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalPointer() == nullptr || model_ == nullptr) return QModelIndex();
    return mapFromSource(model_->indexOfPointer(child.internalPointer()));
}

int FileListProxy::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(marks_.weight());
    // By Qt's convention only column 0 of a row has children.
    if (parent.column() != 0 || model_ == nullptr) return 0;
    return model_->rowCount(mapToSource(parent));
}

// Every level has the model's columns.
int FileListProxy::columnCount(const QModelIndex&) const { return model_ == nullptr ? 0 : model_->columnCount(); }

// At the top level the shown rows decide: asking the model would still give true when the filter
// hides all of its records.
bool FileListProxy::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return rowCount() > 0;
    return model_ != nullptr && model_->hasChildren(mapToSource(parent));
}

// The same for every record: the view lays out a long list without a lookup per row.
Qt::ItemFlags FileListProxy::flags(const QModelIndex& index) const {
    return index.isValid() && model_ != nullptr ? model_->recordFlags() : Qt::NoItemFlags;
}

// Sections are passed on unmapped, as the columns are the model's, so the titles do not depend on
// a row being shown.
QVariant FileListProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    return model_ == nullptr ? QVariant() : model_->headerData(section, orientation, role);
}

}  // namespace nalo
