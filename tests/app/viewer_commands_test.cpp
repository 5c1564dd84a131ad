// The viewer commands through the main window on a scanned OS/2 volume: View file and
// View extended attributes follow the selection; Filter with a content search hides the
// files that lack the text until the filter runs again.
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "command_connections.h"
#include "command_table.h"
#include "ea_viewer.h"
#include "file_list.h"
#include "file_list_proxy.h"
#include "file_viewer.h"
#include "filter_dialog.h"
#include "fixtures.h"
#include "icon_set.h"
#include "job_thread.h"
#include "main_window.h"
#include "viewer_commands.h"
#include "list_test_support.h"
#include "window_test_support.h"

using namespace nalo;

namespace {

// The result of find is dereferenced unchecked, so the path has to be in the manifest of
// jfs-os2.img.
std::uint32_t InodeOf(const char* path) { return fixtures::LoadManifest("jfs-os2.img").find(path)->inode; }

}  // namespace

class ViewerCommandsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<IconSet> icons_;
    // Built on the icon set by reference, as the viewer commands are on the window, so icons_,
    // window_ and viewers_ have to be created in that order and released in reverse.
    std::unique_ptr<MainWindow> window_;

    FileList& list() { return window_->fileList(); }
    std::unique_ptr<ViewerCommands> viewers_;
    ViewerCommands& commands() { return *viewers_; }

    void Select(std::uint32_t inode) { QVERIFY2(windowtest::SelectInode(list(), inode), "record not shown"); }
    // Reads through the proxy and not the source model, so rows the filter hides are missing from
    // the result. A set makes the comparison independent of the sort order.
    std::set<std::uint32_t> Shown() {
        std::set<std::uint32_t> shown;
        for (int row = 0; row < list().proxy()->rowCount(); ++row)
            shown.insert(static_cast<std::uint32_t>(list().proxy()->record(list().proxy()->index(row, 0))->inode));
        return shown;
    }

private slots:
    void init() {
        // Cleared before the window is built, so nothing an earlier test stored can reach it.
        QSettings(QStringLiteral("Nalo"), QStringLiteral("Nalo")).clear();
        icons_ = std::make_unique<IconSet>();
        window_ = std::make_unique<MainWindow>(*icons_);
        viewers_ = std::make_unique<ViewerCommands>(*window_);
        ConnectCommands(*window_, *viewers_);
        list().setCompletionPause(0);
        QVERIFY(list().OpenVolume({fixtures::ImagePath("jfs-os2.img"), std::nullopt, false}));
        // Tests select records by inode, so the scan has to be over before they start.
        list().waitForScanEnd();
    }
    void cleanup() {
        viewers_.reset();
        window_.reset();
        icons_.reset();
    }

    void viewersFollowTheSelection() {
        Select(InodeOf("/doomed/picture.png"));
        window_->commands().action(kViewEa)->trigger();
        window_->commands().action(kViewFile)->trigger();
        // The reads finish later than the trigger calls; one wait on the shared reader covers both
        // viewers.
        QVERIFY(commands().reader().waitForIdle());
        QCOMPARE(commands().eaViewer().attributeList()->count(), 4);
        QCOMPARE(commands().fileViewer().currentView(), ViewINodeDialog::View::Picture);

        // No command is triggered again: the open viewers must pick up the new selection by
        // themselves.
        Select(InodeOf("/doomed/inline-ea.txt"));
        QVERIFY(commands().reader().waitForIdle());
        QCOMPARE(commands().eaViewer().attributeList()->count(), 2);
        QCOMPARE(commands().fileViewer().currentView(), ViewINodeDialog::View::Text);
        QCOMPARE(commands().fileViewer().shownBytes().size(), 221u);

        // There is no wait before the checks, so both viewers have to empty themselves within this
        // call.
        list().view()->selectionModel()->clearSelection();
        QCOMPARE(commands().eaViewer().attributeList()->count(), 0);
        QVERIFY(commands().fileViewer().shownBytes().empty());
    }

    void filterWithContentSearchHidesTheFilesWithoutTheText() {
        const std::set<std::uint32_t> before = Shown();
        QVERIFY(before.count(InodeOf("/doomed/report.txt")));
        // Queued before the trigger because the modal dialog holds up the trigger call; the timer
        // fires inside the dialog's own event loop. Without a dialog the lambda returns and the
        // checks below fail.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<FilterDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            qobject_cast<QCheckBox*>(dialog->control(116))->setChecked(true);
            qobject_cast<QLineEdit*>(dialog->control(118))->setText("straddling marker");
            dialog->accept();
        });
        window_->commands().action(kFilter)->trigger();
        QCOMPARE(Shown(), (std::set<std::uint32_t>{InodeOf("/doomed/report.txt")}));
        QVERIFY(list().hideUnrecoverable());
        QVERIFY(window_->commands().action(kFilter)->isChecked());
        // The content search is used up by one run: the criterion is back at 0 while the hiding it
        // caused remains, which is why applyFilter below brings the files back.
        QCOMPARE(list().filterData().searchContents, 0u);

        // The filter run again shows them all (there is no other criterion).
        list().applyFilter();
        QVERIFY(Shown().size() > 1);
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<ViewerCommandsTest>(argc, argv); }

#include "viewer_commands_test.moc"
