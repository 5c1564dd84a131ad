// Filtering of the list: the records the filter lets through (hidden ones stay in the
// model, as filtered records do). The model keeps the order.
#pragma once

#include <QSortFilterProxyModel>
#include <functional>

#include "file_record.h"

namespace nalo {

class FileListProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using RecordFilter = std::function<bool(const FileRecord&)>;

    explicit FileListProxy(QObject* parent = nullptr);

    void setUndeleteMode(bool undelete);
    // The filter of undelete mode; the tree is never filtered.
    void setRecordFilter(RecordFilter filter);
    void applyFilter();  // runs the filter over every record again

    const FileRecord* record(const QModelIndex& proxyIndex) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool undeleteMode_ = true;
    RecordFilter filter_;
};

}  // namespace nalo
