#include "file_list_proxy.h"

#include "file_list_model.h"
#include "record_order.h"

namespace nalo {

namespace {

const FileRecord* SourceRecord(const QModelIndex& sourceIndex) {
    auto* model = qobject_cast<const FileListModel*>(sourceIndex.model());
    return model != nullptr ? model->record(sourceIndex) : nullptr;
}

}  // namespace

FileListProxy::FileListProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
    sort(0, Qt::AscendingOrder);
}

void FileListProxy::setUndeleteMode(bool undelete) {
    undeleteMode_ = undelete;
    invalidate();
}

void FileListProxy::setSortKey(int sortKey) {
    sortKey_ = sortKey;
    invalidate();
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
