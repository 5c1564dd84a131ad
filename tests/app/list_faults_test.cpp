// Faults of the list window a user met: a recovery tree left blank by a column switched
// off in undelete mode, a type filter still marked after a new scan; and the tree's
// folders read off the window's thread, marked while they are read.
#include <QAction>
#include <QHeaderView>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <thread>

#include "controls.h"
#include "file_list_proxy.h"
#include "fixtures.h"
#include "list_window.h"
#include "qt_text.h"
#include "window_test_support.h"

using namespace nalo;
using listwindow::AssembledWindow;

namespace {

QModelIndex ChildNamed(FileList& list, const QModelIndex& parent, const std::string& name) {
    for (int row = 0; row < list.proxy()->rowCount(parent); ++row) {
        QModelIndex child = list.proxy()->index(row, 0, parent);
        if (list.proxy()->record(child)->fileName == name) return child;
    }
    return QModelIndex();
}

// Reads of the folder reader wait while held.
ReadSectorsFn gWorkingRead = nullptr;
std::atomic<bool> gReadsHeld{false};
std::uint32_t HeldRead(VolumeContext* volume, std::uint64_t offset, std::uint32_t length, void* buffer,
                       std::uint32_t reserved) {
    while (gReadsHeld.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return gWorkingRead(volume, offset, length, buffer, reserved);
}

}  // namespace

class ListFaultsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<IconSet> icons_;

private slots:
    void init() {
        listwindow::ClearProfile();
        icons_ = std::make_unique<IconSet>();
    }
    void cleanup() { icons_.reset(); }

    // The icon column switched off in undelete mode stays off there, and the tree of a
    // later session still shows its names; the View menu serves the tree too.
    void iconColumnSwitchedOffLeavesTheTreeShown() {
        {
            AssembledWindow first(*icons_);
            first.commands().action(kFirstColumnSwitch)->trigger();  // the icon column
            QVERIFY(first.list().view()->isColumnHidden(kColumnIcon));
        }
        AssembledWindow next(*icons_);
        QVERIFY(next.list().view()->isColumnHidden(kColumnIcon));
        QVERIFY(next.list().OpenVolume({fixtures::ImagePath("jfs-legacy.img"), std::nullopt, true}));
        next.list().waitForFolderReads();
        QTreeView* view = next.list().view();
        QVERIFY(!view->isColumnHidden(FileListModel::kTreeName));
        QVERIFY(view->columnWidth(FileListModel::kTreeName) > 0);
        QVERIFY(view->visualRect(next.list().proxy()->index(0, 0)).width() > 0);

        QAction* viewMenu = next.window().menuBar()->actions()[2];
        QVERIFY(viewMenu->isEnabled());
        QVERIFY(!next.window().menuBar()->actions()[1]->isEnabled());  // the sort menu
        QVERIFY(!next.commands().enabled(kFilter) && !next.commands().enabled(kHideUnrecoverable));
        QAction* sizeSwitch = next.commands().action(kFirstColumnSwitch + int{kColumnSize});
        QVERIFY(sizeSwitch->isEnabled());
        QVERIFY(!view->isColumnHidden(FileListModel::kTreeSize));
        sizeSwitch->trigger();
        QVERIFY(view->isColumnHidden(FileListModel::kTreeSize));
        QVERIFY(!view->isColumnHidden(FileListModel::kTreeName));
    }

    // A type was the filter's only criterion; a new scan's type list no longer holds it,
    // so the filter is off, and its menu item and toolbar button say so.
    void aTypeOnlyFilterIsOffAfterANewScan() {
        AssembledWindow assembled(*icons_);
        FileList& list = assembled.list();
        QVERIFY(list.OpenVolume({fixtures::ImagePath("jfs-os2.img"), std::nullopt, false}));
        list.waitForScanEnd();
        QVERIFY(list.filterData().typeList.count() > 2);
        list.filterData().typeIndex = 2;
        assembled.commands().action(kFilter)->setChecked(list.filterData().active());
        list.applyFilter();
        auto* button = qobject_cast<QToolButton*>(
            assembled.window().toolbar()->widgetForAction(assembled.commands().action(kFilter)));
        QVERIFY(assembled.commands().checked(kFilter) && button->isChecked());

        QVERIFY(list.OpenVolume({fixtures::ImagePath("jfs-os2.img"), std::nullopt, false}));
        list.waitForScanEnd();
        QVERIFY(!list.filterData().active());
        QVERIFY(!assembled.commands().checked(kFilter));
        QVERIFY(!button->isChecked());
    }

    // Opening a folder asks the reader for its folders' entries; while the reads wait,
    // those folders say "reading…" and the window goes on handling its events.
    void foldersBeingReadSaySoAndTheWindowGoesOn() {
        AssembledWindow assembled(*icons_);
        FileList& list = assembled.list();
        QVERIFY(list.OpenVolume({fixtures::ImagePath("jfs-legacy.img"), std::nullopt, true}));
        list.waitForFolderReads();
        const QModelIndex root = list.proxy()->index(0, 0);
        const QModelIndex deep = ChildNamed(list, root, "deep");
        const QModelIndex l1 = ChildNamed(list, deep, "l1");
        QVERIFY(l1.isValid());
        QCOMPARE(l1.data().toString(), QString("l1"));

        VolumeContext* reader = list.folderReaderVolume();
        gWorkingRead = reader->readSectors;
        gReadsHeld = true;
        reader->readSectors = HeldRead;
        list.view()->expand(deep);
        QCOMPARE(l1.data().toString(), QStringLiteral("l1 ") + TextOf("FL_READING"));
        QCOMPARE(TextOf("FL_READING"), QStringLiteral("reading\u2026"));
        bool ticked = false;
        QTimer::singleShot(20, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        QVERIFY(list.readingFolders());
        QCOMPARE(list.proxy()->rowCount(l1), 0);

        gReadsHeld = false;
        list.waitForFolderReads();
        reader->readSectors = gWorkingRead;
        QCOMPARE(l1.data().toString(), QString("l1"));
        QVERIFY(list.proxy()->rowCount(l1) > 0);
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<ListFaultsTest>(argc, argv); }

#include "list_faults_test.moc"
