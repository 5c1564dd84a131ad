// Sorting and filtering of the list: CompareRecords by the chosen key, and the records
// the filter lets through (hidden ones stay in the model, as filtered records do).
#pragma once

#include <QSortFilterProxyModel>
#include <functional>

#include "command_ids.h"
#include "file_record.h"

namespace nalo {

class FileListProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using RecordFilter = std::function<bool(const FileRecord&)>;

    explicit FileListProxy(QObject* parent = nullptr);

    void setUndeleteMode(bool undelete);
    void setSortKey(int sortKey);  // re-sorts every record
    int sortKey() const { return sortKey_; }
    // The filter of undelete mode; the tree is never filtered.
    void setRecordFilter(RecordFilter filter);
    void applyFilter();  // runs the filter over every record again

    const FileRecord* record(const QModelIndex& proxyIndex) const;
    // After records were appended to the flat list (the rows from firstNew on, sorted
    // among themselves): sorts the list again unless they already follow its last row.
    void keepSorted(int firstNew);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int sortKey_ = kSortInode;
    bool undeleteMode_ = true;
    RecordFilter filter_;
};

}  // namespace nalo
