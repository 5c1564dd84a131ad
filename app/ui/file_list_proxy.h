// Filtering of the list: the records the filter lets through (hidden ones stay in the
// model, as filtered records do). The model keeps the order; the proxy keeps a mark per
// record of the top level, shown or hidden, in blocks, so rows the model inserts are
// marked and announced as they come, and the mapping is never rebuilt for them. The
// tree of recovery mode is never filtered: below the top level rows map one to one.
#pragma once

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <cstdint>
#include <functional>
#include <vector>

#include "blocked_rows.h"
#include "file_record.h"

namespace nalo {

class FileListModel;

class FileListProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    using RecordFilter = std::function<bool(const FileRecord&)>;

    explicit FileListProxy(QObject* parent = nullptr);

    // Takes the list's model (the only source it is given).
    void setSourceModel(QAbstractItemModel* source) override;
    void setUndeleteMode(bool undelete);
    // The filter of undelete mode; the tree is never filtered.
    void setRecordFilter(RecordFilter filter);
    void applyFilter();  // runs the filter over every record again

    const FileRecord* record(const QModelIndex& proxyIndex) const;

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Mark {
        static std::size_t weight(std::uint8_t shown) { return shown; }
        static void placed(std::uint8_t&, const void*) {}
    };
    using Marks = BlockedRows<std::uint8_t, Mark>;

    bool accepts(int sourceRow) const;
    std::vector<std::uint8_t> marksOf(int first, int last) const;
    void markAll(const std::vector<std::uint8_t>& marks);
    void refilter();
    void topRowsInserted(int first, int last);
    void sourceRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void sourceRowsInserted(const QModelIndex& parent, int first, int last);
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void sourceAboutToBeReset();
    void sourceReset();
    void sourceLayoutAboutToBeChanged();
    void sourceLayoutChanged();

    FileListModel* model_ = nullptr;
    bool undeleteMode_ = true;
    RecordFilter filter_;
    Marks marks_;  // per row of the model's top level: 1 shown, 0 hidden
    std::vector<std::uint8_t> hidden_;  // the marks of rows just inserted, kept for the next
    // During the model's layout change: the proxy's persistent indexes and their records.
    QModelIndexList changing_;
    std::vector<QPersistentModelIndex> changingSources_;
};

}  // namespace nalo
