// The window's thread reads nothing from the volume: selecting files with both viewers
// open, the content search and expanding a folder of the recovery tree leave every
// library call to the workers. Counted by window_thread_calls (every call of the
// program to the library goes through it).
#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "command_connections.h"
#include "command_table.h"
#include "delayed_reads.h"
#include "ea_viewer.h"
#include "file_list.h"
#include "file_list_proxy.h"
#include "file_viewer.h"
#include "filter_dialog.h"
#include "fixtures.h"
#include "icon_set.h"
#include "job_thread.h"
#include "main_window.h"
#include "tessel.h"
#include "viewer_commands.h"
#include "list_test_support.h"
#include "window_test_support.h"
#include "window_thread_calls.h"

using namespace nalo;

// Drives a real main window through its commands and selections and checks which library calls
// fall on the thread that runs the tests, which is also the window's thread. The counting tests
// open an image and let the list fill first, then put Arm() and Disarm() around the actions under
// test, so the calls made while opening stay out of the count. One test shows that the counter
// sees a call, two expect an empty list, and one checks instead that a running viewer read ends
// when its volume is replaced.
class WindowThreadReadsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<windowtest::WindowUnderTest> ui_;

    FileList& list() { return ui_->window->fileList(); }
    ViewerCommands& commands() { return *ui_->viewers; }
    MainWindow& window() { return *ui_->window; }

    static std::uint32_t InodeOf(const char* image, const char* path) { return windowtest::InodeIn(image, path); }
    // A failed QVERIFY2 returns from this helper only: the test is marked as failed, but its
    // remaining lines still run.
    void Select(std::uint64_t inode) { QVERIFY2(windowtest::SelectInode(list(), inode), "record not shown"); }
    static QByteArray Listed(const std::vector<std::string>& calls) {
        QByteArray text;
        for (const std::string& call : calls) text += QByteArray::fromStdString(call) + ' ';
        return text;
    }
    void SearchFor(const char* text) {
        // Queued before the command is triggered, because the modal dialog holds trigger() until
        // it closes. The callback runs in the dialog's own event loop, fills it in and accepts it.
        QTimer::singleShot(0, [text] {
            auto* dialog = qobject_cast<FilterDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            qobject_cast<QCheckBox*>(dialog->control(116))->setChecked(true);
            qobject_cast<QLineEdit*>(dialog->control(118))->setText(text);
            dialog->accept();
        });
        window().commands().action(kFilter)->trigger();
    }

private slots:
    void init() { ui_ = std::make_unique<windowtest::WindowUnderTest>(); }
    void cleanup() {
        // A check that fails between Arm() and Disarm() leaves its test early, so counting is
        // stopped here, before the window is torn down.
        windowcalls::Disarm();
        ui_.reset();
    }

    // The count itself: a read made here is seen.
    void aReadOnTheWindowThreadIsCounted() {
        QVERIFY(list().OpenVolume({fixtures::ImagePath("jfs-os2.img"), std::nullopt, false}));
        list().waitForScanEnd();
        windowcalls::Arm();
        std::uint8_t byte = 0;
        std::uint32_t length = 1;
        // InodeOf() also runs after Arm(), so the exact match below shows that looking up the
        // inode adds no call to the count.
        JFSRead(list().volume(), InodeOf("jfs-os2.img", "/doomed/small.txt"), 0, 0, &byte, &length);
        QCOMPARE(windowcalls::Disarm(), std::vector<std::string>{"JFSRead"});
    }

    void selectingViewingAndSearchingReadNothingHere() {
        const char* image = "jfs-os2.img";
        QVERIFY(list().OpenVolume({fixtures::ImagePath(image), std::nullopt, false}));
        list().waitForScanEnd();
        windowcalls::Arm();
        Select(InodeOf(image, "/doomed/picture.png"));
        window().commands().action(kViewFile)->trigger();
        window().commands().action(kViewEa)->trigger();
        // There is no wait between the selections, so a new file may be chosen while the last one
        // is still being read. The path that ends the loop, picture.png, is the one the viewer
        // checks below describe.
        for (const char* path : {"/doomed/small.txt", "/doomed/large.bin", "/doomed/inline-ea.txt", "/doomed/picture.png"})
            Select(InodeOf(image, path));
        QVERIFY(commands().reader().waitForIdle());
        QCOMPARE(commands().eaViewer().attributeList()->count(), 4);
        QCOMPARE(commands().fileViewer().currentView(), ViewINodeDialog::View::Picture);
        SearchFor("straddling marker");
        // The one row left shows that the search did look into the files; without it, an empty
        // call list could mean that nothing ran.
        QCOMPARE(list().proxy()->rowCount(), 1);
        const std::vector<std::string> calls = windowcalls::Disarm();
        QVERIFY2(calls.empty(), Listed(calls).constData());
    }

    // A viewer's read on a slow disk when another volume is opened: the read ends before
    // its volume is closed (or it would read a closed volume).
    void aReadInHandEndsBeforeItsVolumeCloses() {
        QVERIFY(list().OpenVolume({fixtures::ImagePath("jfs-os2.img"), std::nullopt, false}));
        list().waitForScanEnd();
        Select(InodeOf("jfs-os2.img", "/doomed/small.txt"));
        window().commands().action(kViewFile)->trigger();
        QVERIFY(commands().reader().waitForIdle());
        {
            testing_support::DelayedReads slow(list().volume(), std::chrono::milliseconds(200));
            Select(InodeOf("jfs-os2.img", "/doomed/large.bin"));
            // Runs the event loop for 20 ms, far less than the 200 ms delay, so the read of
            // large.bin has begun but cannot have ended when reading() is checked.
            QTest::qWait(20);
            QVERIFY(commands().fileViewer().reading());
        }
        QVERIFY(list().OpenVolume({fixtures::ImagePath("jfs-small.img"), std::nullopt, false}));
        QVERIFY(commands().reader().waitForIdle());
        QVERIFY(!commands().fileViewer().reading());
        list().waitForScanEnd();
    }

    void expandingAFolderReadsNothingHere() {
        const char* image = "jfs-legacy.img";
        QVERIFY(list().OpenVolume({fixtures::ImagePath(image), std::nullopt, true}));
        FileListProxy* proxy = list().proxy();
        QTRY_VERIFY(windowtest::ChildNamed(list(), proxy->index(0, 0), "deep").isValid());
        const QModelIndex deep = windowtest::ChildNamed(list(), proxy->index(0, 0), "deep");
        QTRY_VERIFY(windowtest::ChildNamed(list(), deep, "l1").isValid());
        const QModelIndex l1 = windowtest::ChildNamed(list(), deep, "l1");
        windowcalls::Arm();
        list().view()->expand(deep);
        // Expanding "deep" fills the folder below it, so the wait watches the rows of "l1".
        // Disarm() comes after them, which keeps the whole load inside the count.
        QTRY_VERIFY(proxy->rowCount(l1) > 0);
        const std::vector<std::string> calls = windowcalls::Disarm();
        QVERIFY2(calls.empty(), Listed(calls).constData());
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<WindowThreadReadsTest>(argc, argv); }

#include "window_thread_reads_test.moc"
