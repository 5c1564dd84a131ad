// The list's records as a Qt model: a flat list of found files in undelete mode, the
// directory tree in recovery mode. Records are appended in batches, one insertion each.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>
#include <memory>
#include <vector>

#include "file_record.h"

namespace nalo {

class IconSet;

class FileListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The record behind an index, for views and proxies.
    static constexpr int kRecordRole = Qt::UserRole + 1;

    FileListModel(const IconSet* icons, QObject* parent = nullptr);
    ~FileListModel() override;

    // Undelete mode: ten columns; recovery mode: one column with the tree.
    void setUndeleteMode(bool undelete);
    bool undeleteMode() const { return undeleteMode_; }
    void setColumnTitles(const QStringList& titles);  // the nine titles of columns 1 to 9

    // Appends records below parent (the top level when invalid), in one insertion.
    void appendRecords(std::vector<FileRecord> records, const QModelIndex& parent = QModelIndex());
    void removeAllRecords();

    const FileRecord* record(const QModelIndex& index) const;
    FileRecord* mutableRecord(const QModelIndex& index);
    std::size_t topLevelCount() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    QVariant displayText(const FileRecord& record, int column) const;
    QVariant alignment(int column) const;

    const IconSet* icons_;
    bool undeleteMode_ = true;
    QStringList titles_;
    std::unique_ptr<Node> root_;
};

}  // namespace nalo
