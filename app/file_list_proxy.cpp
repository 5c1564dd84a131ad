#include "file_list_proxy.h"

#include "file_list_model.h"
#include "record_order.h"

namespace nalo {

namespace {

// The proxy's source is always the list's model (setSourceModel is never given another).
const FileRecord* SourceRecord(const QModelIndex& sourceIndex) {
    return static_cast<const FileListModel*>(sourceIndex.model())->record(sourceIndex);
}

}  // namespace

// The flat list is sorted by hand after each insertion (keepSorted): a sorting proxy
// would place the new records one interval at a time, each costing the whole list. The
// tree, filled one folder at a time, keeps itself sorted.
FileListProxy::FileListProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(false);
    sort(0, Qt::AscendingOrder);
}

void FileListProxy::setUndeleteMode(bool undelete) {
    undeleteMode_ = undelete;
    setDynamicSortFilter(!undelete);
    invalidate();
    sort(0, Qt::AscendingOrder);
}

void FileListProxy::setSortKey(int sortKey) {
    sortKey_ = sortKey;
    invalidate();
    sort(0, Qt::AscendingOrder);
}

void FileListProxy::keepSorted(int firstNew) {
    if (firstNew <= 0 || firstNew >= rowCount()) return;
    const FileRecord* last = record(index(firstNew - 1, 0));
    const FileRecord* next = record(index(firstNew, 0));
    if (last != nullptr && next != nullptr && CompareRecords(*last, *next, sortKey_, undeleteMode_) > 0)
        sort(0, Qt::AscendingOrder);
}

void FileListProxy::setRecordFilter(RecordFilter filter) {
    filter_ = std::move(filter);
    invalidateRowsFilter();
}

void FileListProxy::applyFilter() { invalidateRowsFilter(); }

const FileRecord* FileListProxy::record(const QModelIndex& proxyIndex) const {
    return proxyIndex.isValid() ? SourceRecord(mapToSource(proxyIndex)) : nullptr;
}

bool FileListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const FileRecord* a = SourceRecord(left);
    const FileRecord* b = SourceRecord(right);
    if (a == nullptr || b == nullptr) return false;
    return CompareRecords(*a, *b, sortKey_, undeleteMode_) < 0;
}

bool FileListProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (!undeleteMode_ || !filter_) return true;
    const FileRecord* item = SourceRecord(sourceModel()->index(sourceRow, 0, sourceParent));
    return item == nullptr || filter_(*item);
}

}  // namespace nalo
