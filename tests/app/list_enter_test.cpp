// Enter on the list's current row opens that row's file, selected or not: the row a view
// makes current when it takes the focus is not selected, and a user who then presses
// Home (which finds the row current already) and Enter means that file.
#include <QApplication>
#include <QTest>
#include <QTreeView>

#include "file_list_proxy.h"
#include "file_viewer.h"
#include "fixtures.h"
#include "list_window.h"
#include "window_test_support.h"

using namespace nalo;
using listwindow::AssembledWindow;

class ListEnterTest : public QObject {
    Q_OBJECT

private slots:
    void enterOpensTheCurrentRowThatFocusGave() {
        listwindow::ClearProfile();
        IconSet icons;
        AssembledWindow assembled(icons);
        assembled.window().resize(900, 600);
        assembled.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&assembled.window()));
        FileList& list = assembled.list();
        QVERIFY(list.OpenVolume({fixtures::ImagePath("jfs-os2.img"), std::nullopt, false}));
        list.waitForScanEnd();
        QTreeView* view = list.view();
        // The focus arrives after the records: the first row becomes current, unselected.
        QApplication::setActiveWindow(&assembled.window());
        view->clearFocus();
        view->setFocus(Qt::ActiveWindowFocusReason);
        QTRY_VERIFY(view->hasFocus());
        QVERIFY(view->currentIndex().isValid());
        QVERIFY(list.selectedRecords().empty());
        const FileRecord* first = list.proxy()->record(list.proxy()->index(0, 0));
        QVERIFY(first != nullptr && !first->noData);

        QTest::keyClick(view, Qt::Key_Home);
        QTest::keyClick(view, Qt::Key_Return);
        ViewINodeDialog& viewer = assembled.viewers().fileViewer();
        QVERIFY(viewer.isViewerVisible());
        viewer.waitForRead();
        QCOMPARE(viewer.shownBytes().size(), static_cast<std::size_t>(first->size));
        viewer.close();
    }
};

QTEST_MAIN(ListEnterTest)
#include "list_enter_test.moc"
