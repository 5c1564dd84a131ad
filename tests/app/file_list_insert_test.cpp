// The list's model and its filter proxy without a window: batches that fall among the
// shown records, under a filter, a filter change and a sort change, every step checked
// by the model tester on both. The proxy shows exactly the model's records the filter
// lets through, in the model's order (equal ones as they came), and a selected record
// stays selected; in the tree, rows inserted into a shown folder map one to one.
#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QTest>
#include <random>

#include "command_ids.h"
#include "file_list_model.h"
#include "file_list_proxy.h"
#include "record_order.h"
#include "record_texts.h"
#include "window_test_support.h"

using namespace nalo;

namespace {

FileRecord Named(std::uint64_t inode, const std::string& name, std::uint64_t size) {
    FileRecord record;
    record.inode = inode;
    record.fileName = name;
    record.size = size;
    FillRecordTexts(record);
    return record;
}

}  // namespace

class FileListInsertTest : public QObject {
    Q_OBJECT

    FileListModel* model_ = nullptr;
    FileListProxy* proxy_ = nullptr;
    bool hideThirds_ = false;

    bool shows(const FileRecord& record) const { return !hideThirds_ || record.inode % 3 != 0; }

    // The model in its order (equal records as they came unless `resorted`: then as the
    // order before), and the proxy exactly its records the filter lets through.
    void expectConsistent(SortKey sortKey, bool resorted = false) {
        std::vector<const FileRecord*> expected;
        for (int row = 0; row < model_->rowCount(); ++row) {
            const FileRecord* record = model_->record(model_->index(row, 0));
            if (row > 0) {
                const FileRecord* before = model_->record(model_->index(row - 1, 0));
                const int order = CompareRecords(*before, *record, sortKey, true);
                QVERIFY(order < 0 || (order == 0 && (resorted || before->inode < record->inode)));
            }
            if (shows(*record)) expected.push_back(record);
        }
        QCOMPARE(static_cast<std::size_t>(proxy_->rowCount()), expected.size());
        for (int row = 0; row < proxy_->rowCount(); ++row) {
            const QModelIndex shown = proxy_->index(row, kColumnFileName);
            QCOMPARE(proxy_->record(shown), expected[static_cast<std::size_t>(row)]);
            QCOMPARE(proxy_->mapFromSource(proxy_->mapToSource(shown)), shown);
            QCOMPARE(proxy_->data(shown).toString().toStdString(), expected[static_cast<std::size_t>(row)]->fileName);
        }
    }

    void addBatch(std::mt19937& random, std::uint64_t& inode, std::size_t count) {
        static const char* const names[] = {"alpha", "Bravo", "charlie", "delta", "Echo", "fox", "golf"};
        std::vector<FileRecord> batch;
        for (std::size_t i = 0; i < count; ++i, ++inode)
            batch.push_back(Named(inode, std::string(names[random() % 7]) + std::to_string(random() % 9), random() % 50));
        model_->appendRecords(std::move(batch));
    }

private slots:
    void init() {
        hideThirds_ = false;
        model_ = new FileListModel(nullptr, this);
        proxy_ = new FileListProxy(this);
        proxy_->setSourceModel(model_);
        proxy_->setRecordFilter([this](const FileRecord& record) { return shows(record); });
        for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(model_), static_cast<QAbstractItemModel*>(proxy_)})
            new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model_);
    }
    void cleanup() {
        delete proxy_;
        delete model_;
    }

    void interleavedBatchesKeepOrderFilterAndSelection() {
        model_->setSortKey(SortKey::FileName);
        QItemSelectionModel selection(proxy_);
        std::mt19937 random(11);
        std::uint64_t inode = 1;
        addBatch(random, inode, 40);
        // A record that stays shown when the filter hides every third inode.
        int chosen = 0;
        while (proxy_->record(proxy_->index(chosen, 0))->inode % 3 == 0) ++chosen;
        const FileRecord* selected = proxy_->record(proxy_->index(chosen, 0));
        selection.select(proxy_->index(chosen, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        auto selectionHolds = [&] {
            const QModelIndexList rows = selection.selectedRows();
            return rows.size() == 1 && proxy_->record(rows.front()) == selected;
        };
        for (int round = 0; round < 30; ++round) {
            if (round == 10) {
                hideThirds_ = true;
                proxy_->applyFilter();
            }
            if (round == 20) model_->setSortKey(SortKey::Size);
            addBatch(random, inode, 1 + random() % 60);
            expectConsistent(round < 20 ? SortKey::FileName : SortKey::Size, round >= 20);
            QVERIFY(selectionHolds());
        }
        hideThirds_ = false;
        proxy_->applyFilter();
        expectConsistent(SortKey::Size, true);
        QVERIFY(selectionHolds());
    }

    // A record the filter hides leaves the selection; shown again it is not selected.
    void hiddenRecordLeavesTheSelection() {
        std::vector<FileRecord> batch;
        for (std::uint64_t inode = 1; inode <= 6; ++inode) batch.push_back(Named(inode, "file", inode));
        model_->appendRecords(std::move(batch));
        QItemSelectionModel selection(proxy_);
        selection.select(proxy_->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(proxy_->record(selection.selectedRows().front())->inode, 3u);
        hideThirds_ = true;
        proxy_->applyFilter();
        QCOMPARE(proxy_->rowCount(), 4);
        QVERIFY(selection.selectedRows().isEmpty());
        hideThirds_ = false;
        proxy_->applyFilter();
        QCOMPARE(proxy_->rowCount(), 6);
        QVERIFY(selection.selectedRows().isEmpty());
    }

    void treeFoldersTakeLaterEntriesInPlace() {
        model_->setUndeleteMode(false);
        proxy_->setUndeleteMode(false);
        FileRecord root = Named(2, "volume", 0);
        root.attributes = FILE_ATTR_DIRECTORY;
        model_->appendRecords({root});
        const QModelIndex sourceRoot = model_->index(0, 0);
        std::vector<FileRecord> first, later;
        for (const char* name : {"b", "d", "f"}) first.push_back(Named(10, name, 0));
        for (const char* name : {"a", "c", "e", "g"}) later.push_back(Named(20, name, 0));
        model_->appendRecords(std::move(first), sourceRoot);
        const QModelIndex shownRoot = proxy_->index(0, 0);
        QCOMPARE(proxy_->rowCount(shownRoot), 3);
        QCOMPARE(model_->appendRecords(std::move(later), sourceRoot), FileListModel::Insertion::Interleaved);
        QCOMPARE(proxy_->rowCount(shownRoot), 7);
        std::string names;
        for (int row = 0; row < 7; ++row) {
            const QModelIndex child = proxy_->index(row, 0, shownRoot);
            QCOMPARE(proxy_->parent(child), shownRoot);
            QCOMPARE(proxy_->mapToSource(child), model_->index(row, 0, sourceRoot));
            names += proxy_->record(child)->fileName;
        }
        QCOMPARE(names, std::string("abcdefg"));
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<FileListInsertTest>(argc, argv); }

#include "file_list_insert_test.moc"
