#include "file_list_proxy.h"

#include "file_list_model.h"

namespace nalo {

namespace {

// The proxy's source is always the list's model (setSourceModel is never given another).
const FileRecord* SourceRecord(const QModelIndex& sourceIndex) {
    return static_cast<const FileListModel*>(sourceIndex.model())->record(sourceIndex);
}

}  // namespace

// No sort column: the rows keep the model's order, which is the list's order.
FileListProxy::FileListProxy(QObject* parent) : QSortFilterProxyModel(parent) { setDynamicSortFilter(true); }

void FileListProxy::setUndeleteMode(bool undelete) {
    undeleteMode_ = undelete;
    invalidateRowsFilter();
}

void FileListProxy::setRecordFilter(RecordFilter filter) {
    filter_ = std::move(filter);
    invalidateRowsFilter();
}

void FileListProxy::applyFilter() { invalidateRowsFilter(); }

const FileRecord* FileListProxy::record(const QModelIndex& proxyIndex) const {
    return proxyIndex.isValid() ? SourceRecord(mapToSource(proxyIndex)) : nullptr;
}

bool FileListProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (!undeleteMode_ || !filter_) return true;
    const FileRecord* item = SourceRecord(sourceModel()->index(sourceRow, 0, sourceParent));
    return item == nullptr || filter_(*item);
}

}  // namespace nalo
