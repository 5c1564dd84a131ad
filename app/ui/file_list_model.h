// The list's records as a Qt model: a flat list of found files in undelete mode, the
// directory tree in recovery mode, each level kept in the order of CompareRecords.
// Records arrive in batches: a batch is sorted, and each run of it that falls between
// two shown records is inserted there as rows of their own, into a level kept in blocks,
// so neither the level nor a proxy over it is rebuilt for a few records.
#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QStringList>
#include <memory>
#include <vector>

#include "file_record.h"
#include "sort_key.h"

namespace nalo {

class IconSet;

class FileListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The record behind an index, for views and proxies.
    static constexpr int kRecordRole = Qt::UserRole + 1;

    FileListModel(const IconSet* icons, QObject* parent = nullptr);
    ~FileListModel() override;

    // Recovery mode's columns: the tree with the names, then sizes and dates.
    enum TreeColumn : int { kTreeName, kTreeSize, kTreeLastWrite, kTreeLastAccess, kTreeCreation, kTreeColumnCount };
    // The undelete mode's column that a tree column shows.
    static int ListColumnOfTree(int treeColumn);

    // Undelete mode: twelve columns; recovery mode: the tree's five.
    void setUndeleteMode(bool undelete);
    bool undeleteMode() const { return undeleteMode_; }
    void setColumnTitles(const QStringList& titles);  // the eleven titles of columns 1 to 11
    // What a column's title says when pointed at (what its times are, for one).
    void setColumnToolTip(int column, const QString& text) { toolTips_[column] = text; }
    // The tooltip of a folder whose entries could not all be read.
    void setNotReadWholeText(const QString& text) { notReadWholeText_ = text; }
    // What a folder whose entries are being read shows after its name.
    void setReadingText(const QString& text) { readingText_ = text; }
    // Marks the folder at `index` as being read, or as read.
    void setReading(const QModelIndex& index, bool reading);
    // Marks the folder at `index` as not read whole (code not 0), or as read whole.
    void setListingCode(const QModelIndex& index, std::uint32_t code);
    // The key of undelete mode, ascending or descending; every level is sorted again.
    void setSortKey(SortKey key, bool descending = false);
    SortKey sortKey() const { return sortKey_; }
    bool descending() const { return descending_; }

    // Appends records below parent (the top level when invalid): rows inserted after the
    // level's last in one insertion, or among them by one insertion per run of the batch
    // that falls between the same two rows (after any equal to it).
    enum class Insertion { None, Appended, Interleaved };
    Insertion appendRecords(std::vector<FileRecord> records, const QModelIndex& parent = QModelIndex());
    // The same for records in several batches, taken in their order.
    Insertion appendRecords(std::vector<std::vector<FileRecord>> batches, const QModelIndex& parent = QModelIndex());
    void removeAllRecords();

    const FileRecord* record(const QModelIndex& index) const;
    FileRecord* mutableRecord(const QModelIndex& index);
    std::size_t topLevelCount() const;
    // The index (column 0) of the record whose index in this model has `pointer` as its
    // internal pointer; invalid for none.
    QModelIndex indexOfPointer(const void* pointer) const;
    // The flags of every record's index, which depend on the mode alone.
    Qt::ItemFlags recordFlags() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node;
    struct NodePlacement;
    using Nodes = std::vector<std::unique_ptr<Node>>;
    Node* nodeOf(const QModelIndex& index) const;
    int rowOf(const Node& node) const;
    bool before(const Node& a, const Node& b) const;
    Insertion insertNodes(Node& owner, const QModelIndex& parent, Nodes batch);
    void insertRuns(Node& owner, const QModelIndex& parent, Nodes batch);
    void followSorted(const Node& owner);
    QVariant displayText(const FileRecord& record, int column) const;
    QVariant alignment(int column) const;
    QIcon attributeIcon(const Node& node) const;
    QVariant toolTip(const FileRecord& record) const;

    const IconSet* icons_;
    bool undeleteMode_ = true;
    SortKey sortKey_ = SortKey::Inode;
    bool descending_ = false;
    QStringList titles_;
    QHash<int, QString> toolTips_;
    QString notReadWholeText_;
    QString readingText_;
    std::unique_ptr<Node> root_;
};

}  // namespace nalo
