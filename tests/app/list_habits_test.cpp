// The habits users bring from other programs, each by mouse and by keyboard on the real
// widgets: sorting by the column headers, Enter or a double-click for the file viewer,
// keyboard navigation and type-ahead, the tree's sizes and dates, the count of shown
// files, and what the window remembers across a restart.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "app_texts.h"
#include "column_layout.h"
#include "controls.h"
#include "file_list_proxy.h"
#include "file_viewer.h"
#include "filter_dialog.h"
#include "fixtures.h"
#include "image_folder.h"
#include "list_window.h"
#include "qt_text.h"
#include "recent_volumes.h"
#include "select_drive_dialog.h"
#include "window_test_support.h"

using namespace nalo;
using listwindow::AssembledWindow;

namespace {

// Drives an assembled window with simulated mouse and keyboard events and checks what the list,
// the menus, the header and the status bar show afterwards. Each test starts from a cleared
// profile and a new window; calling restart() within a test replaces the window but keeps the
// profile, so what is still there afterwards was stored. The helpers turn rows, columns and menu
// items into click positions, and WhenOpens arranges the answer to a modal dialog before the step
// that opens it. Results are read through the list's proxy, so they come in the order and
// selection the user sees.
std::vector<std::string> ShownNames(FileList& list, const QModelIndex& parent = QModelIndex()) {
    std::vector<std::string> names;
    for (int row = 0; row < list.proxy()->rowCount(parent); ++row)
        names.push_back(list.proxy()->record(list.proxy()->index(row, 0, parent))->fileName);
    return names;
}

// Looks at the direct children of the parent only and compares names exactly, case included. The
// index found is in column 0; without a match it is invalid, and callers that need another cell
// move along the row with siblingAtColumn.
QModelIndex RowNamed(FileList& list, const std::string& name, const QModelIndex& parent = QModelIndex()) {
    for (int row = 0; row < list.proxy()->rowCount(parent); ++row) {
        const QModelIndex index = list.proxy()->index(row, 0, parent);
        if (list.proxy()->record(index)->fileName == name) return index;
    }
    return QModelIndex();
}

// The button is found by its role, so its label and the language of the texts do not matter. The
// dialog must contain a button box, which is used without a check; null comes back when no button
// has the accept role.
QAbstractButton* AcceptButton(QDialog* dialog) {
    auto* box = dialog->findChild<QDialogButtonBox*>();
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) return button;
    return nullptr;
}

// A user's double-click: a click, then the second press that makes it double.
void DoubleClick(QAbstractItemView* view, const QModelIndex& index) {
    // visualRect answers in the viewport's coordinates, so the events go to the viewport and not
    // to the view. The row has to be scrolled into sight first, or the point lies outside it.
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

void ClickHeader(QHeaderView* header, int column) {
    // Takes the logical column, so the click finds it even after the columns were moved. The
    // middle of the section is used because its edges are the handles for resizing: a section at
    // 100 with width 60 is clicked at 130.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

// Opens `menu` as a popup and presses `keys` in it.
void PressInMenu(QMenu* menu, std::initializer_list<Qt::Key> keys) {
    // popup() returns at once, while exec() would wait for the menu to close and leave no chance
    // to send the keys. In a menu with nothing selected the first Down picks the first item, so
    // two of them reach the second.
    menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    for (Qt::Key key : keys) QTest::keyClick(menu, key);
}

void ClickInMenu(QMenu* menu, QAction* action) {
    menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // The item's rectangle is asked for after the menu is on screen, when its layout is settled.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// The modal dialog that opens next gets `handle` (once), from the event loop.
template <typename Dialog, typename Handle>
void WhenOpens(Handle handle) {
    // A modal dialog runs its own event loop, so code after the opening call would come too late.
    // The timer keeps firing inside that loop. Pointer and handler are captured by value, because
    // this function has returned long before the first tick.
    auto* poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, [poll, handle] {
        // With no modal widget, or one of another type, the cast gives null and the timer goes on
        // looking every 10 ms.
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            // The timer stops before the handler runs, so a handler that processes events cannot
            // be started a second time. deleteLater is needed because this code runs within the
            // timer's own signal.
            poll->stop();
            poll->deleteLater();
            handle(dialog);
        }
    });
    poll->start(10);
}

}  // namespace

class ListHabitsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<IconSet> icons_;
    // Built from *icons_ and declared after it, so it is destroyed first; cleanup() keeps to the
    // same order.
    std::unique_ptr<AssembledWindow> assembled_;

    FileList& list() { return assembled_->list(); }
    MainWindow& window() { return assembled_->window(); }
    CommandTable& commands() { return assembled_->commands(); }
    void restart() {
        // Without this reset, make_unique would build the new window while the old one still
        // lived, and the new one would read the profile before the old one had gone. Pointers to
        // the old window's header, view or menus are invalid from here on.
        assembled_.reset();
        assembled_ = std::make_unique<AssembledWindow>(*icons_);
        window().resize(900, 600);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }
    // The last value in the braces selects the mode: false scans for deleted files, and true, as
    // in openTree, shows the recovery tree. Both helpers wait for the background work to end,
    // since the tests read rows right afterwards.
    void openScanned(const char* image) {
        QVERIFY(list().OpenVolume({fixtures::ImagePath(image), std::nullopt, false}));
        list().waitForScanEnd();
    }
    void openTree(const char* image) {
        QVERIFY(list().OpenVolume({fixtures::ImagePath(image), std::nullopt, true}));
        list().waitForFolderReads();
    }

private slots:
    // Qt Test calls this before each test function. The profile has to be cleared before the
    // window is built, or layouts and recent volumes of the test before would be read in.
    void init() {
        listwindow::ClearProfile();
        icons_ = std::make_unique<IconSet>();
        restart();
    }
    void cleanup() {
        assembled_.reset();
        icons_.reset();
    }

    void headerClicksSortAndTheMenuFollows() {
        listwindow::AddRecords(list());
        QHeaderView* header = list().view()->header();
        ClickHeader(header, kColumnSize);
        // The same six records are sorted by size here and by name at the end, and the two orders
        // differ, so a click that had no effect would be noticed.
        QCOMPARE(ShownNames(list()), (std::vector<std::string>{"Alpha", "bravo", "delta", "Foxtrot", "echo", "charlie"}));
        QVERIFY(commands().checked(kSortSize) && !commands().checked(kSortInode));
        QCOMPARE(header->sortIndicatorSection(), int{kColumnSize});
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

        ClickHeader(header, kColumnSize);  // again: descending
        QCOMPARE(ShownNames(list()), (std::vector<std::string>{"charlie", "echo", "Foxtrot", "delta", "bravo", "Alpha"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY(commands().checked(kSortSize));

        ClickHeader(header, kColumnIcon);  // no key: the arrow stays where the order is
        QCOMPARE(header->sortIndicatorSection(), int{kColumnSize});
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

        // The Sort menu by keyboard: its second item, the name, ascending.
        PressInMenu(window().menuBar()->actions()[1]->menu(), {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
        QVERIFY(commands().checked(kSortFileName) && !commands().checked(kSortSize));
        QCOMPARE(header->sortIndicatorSection(), int{kColumnFileName});
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // Names sort without regard to case: by plain character codes "Foxtrot" would come second,
        // right after "Alpha".
        QCOMPARE(ShownNames(list()), (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta", "echo", "Foxtrot"}));
    }

    void enterOrDoubleClickOpensTheFileViewer() {
        openScanned("jfs-os2.img");
        ViewINodeDialog& viewer = assembled_->viewers().fileViewer();
        QTreeView* view = list().view();
        // The file is looked up by the inode the image's manifest gives for its path, so the test
        // does not depend on the name the scan shows for it.
        const std::uint64_t inode = fixtures::LoadManifest("jfs-os2.img").find("/doomed/inline-ea.txt")->inode;
        // Stays invalid when no row has that inode, which is checked below before the index is
        // used for keys or clicks.
        QModelIndex file;
        for (int row = 0; row < list().proxy()->rowCount(); ++row)
            if (list().proxy()->record(list().proxy()->index(row, 0))->inode == inode)
                file = list().proxy()->index(row, kColumnFileName);
        view->scrollTo(file);
        QVERIFY(file.isValid());
        list().view()->setFocus();
        list().view()->setCurrentIndex(file);
        QVERIFY(commands().enabled(kViewFile));
        QVERIFY(!viewer.isViewerVisible());
        QTest::keyClick(list().view(), Qt::Key_Return);
        QVERIFY(viewer.isViewerVisible());
        viewer.waitForRead();
        QCOMPARE(viewer.shownBytes().size(), std::size_t{221});

        // Closed first, so that the viewer seen after the double-click can only have been opened
        // by it.
        viewer.close();
        QVERIFY(!viewer.isViewerVisible());
        DoubleClick(view, file);
        QVERIFY(viewer.isViewerVisible());
        viewer.close();
    }

    void keyboardMovesThroughTheListAndTypeAheadFindsNames() {
        listwindow::AddRecords(list());
        list().SortBy(SortKey::FileName);
        QTreeView* view = list().view();
        view->setFocus();
        auto current = [&] { return list().proxy()->record(view->currentIndex())->fileName; };
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(current(), std::string("Alpha"));
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(current(), std::string("bravo"));
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(current(), std::string("Foxtrot"));
        // The letters arrive quickly enough to count as one search text. The current row is
        // "Foxtrot", the last one, so the search has to wrap round to the top to find "echo".
        QTest::keyClicks(view, "ech");
        QCOMPARE(current(), std::string("echo"));
        // Type-ahead must select the row and not merely make it current, and the earlier rows must
        // not stay selected.
        QCOMPARE(list().selectedRecords().size(), std::size_t{1});
        QCOMPARE(list().selectedRecords().front()->fileName, std::string("echo"));

        // RowNamed returns the icon's cell; the click is meant for the name.
        const QModelIndex charlie = RowNamed(list(), "charlie").siblingAtColumn(kColumnFileName);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(charlie).center());
        QCOMPARE(list().selectedRecords().front()->fileName, std::string("charlie"));
    }

    // Opened by keyboard (Right) or by mouse (a double-click), a folder's entries show
    // their sizes and dates beside their names, under the columns' titles.
    void theTreeShowsSizesAndDates() {
        openTree("jfs-legacy.img");
        QTreeView* view = list().view();
        QVERIFY(!view->isHeaderHidden());
        QCOMPARE(list().proxy()->headerData(FileListModel::kTreeSize, Qt::Horizontal).toString(), TextOf("CCT_SIZE"));
        QCOMPARE(list().proxy()->headerData(FileListModel::kTreeCreation, Qt::Horizontal).toString(),
                 TextOf("CCT_CREATION"));
        const QModelIndex root = list().proxy()->index(0, 0);
        auto checkFiles = [&](const QModelIndex& folder) {
            int files = 0;
            for (int row = 0; row < list().proxy()->rowCount(folder); ++row) {
                const QModelIndex entry = list().proxy()->index(row, 0, folder);
                const FileRecord* record = list().proxy()->record(entry);
                if (record->isDirectory()) continue;
                ++files;
                // The cell is compared with the record's own text, so this checks that each column
                // shows the right field, not how sizes and dates are formatted.
                QCOMPARE(entry.siblingAtColumn(FileListModel::kTreeSize).data().toString(), Local8Bit(record->sizeText));
                QCOMPARE(entry.siblingAtColumn(FileListModel::kTreeLastWrite).data().toString(),
                         Local8Bit(record->lastWriteText));
                QCOMPARE(entry.siblingAtColumn(FileListModel::kTreeLastAccess).data().toString(),
                         Local8Bit(record->lastAccessText));
                QCOMPARE(entry.siblingAtColumn(FileListModel::kTreeCreation).data().toString(),
                         Local8Bit(record->creationText));
                // Two empty texts would compare equal, so at least the last write date must have
                // something in it.
                QVERIFY(!record->lastWriteText.empty());
            }
            // Without a file in the folder the loop would check nothing and still pass.
            QVERIFY(files > 0);
        };
        const QModelIndex sizes = RowNamed(list(), "sizes", root);
        view->setFocus();
        view->setCurrentIndex(sizes);
        QTest::keyClick(view, Qt::Key_Right);
        QVERIFY(view->isExpanded(sizes));
        // The key press expands the folder, but entries are read in the background, so the rows
        // are compared only after that has ended.
        list().waitForFolderReads();
        checkFiles(sizes);

        const QModelIndex names = RowNamed(list(), "names", root);
        // Opening the first folder pushed rows down, so this one may have left the visible part,
        // where a click cannot reach it.
        view->scrollTo(names);
        DoubleClick(view, names);
        QVERIFY(view->isExpanded(names));
        list().waitForFolderReads();
        checkFiles(names);
    }

    // A filter or a content search that hides files says how many of those found show.
    void theStatusBarSaysHowManyFilesShow() {
        openScanned("jfs-os2.img");
        // Counted in the model beneath the proxy, so it stays the number of files found whatever
        // the filter hides.
        const auto found = static_cast<int>(list().model()->topLevelCount());
        // By mouse: the toolbar's Filter button, a type, the OK button.
        WhenOpens<FilterDialog>([](FilterDialog* dialog) {
            qobject_cast<QComboBox*>(dialog->control(114))->setCurrentIndex(2);
            QTest::mouseClick(AcceptButton(dialog), Qt::LeftButton);
        });
        // The answer is arranged before this click, because the dialog is handled from the event
        // loop while the click is still being processed, and the next line already reads the
        // filtered rows.
        QTest::mouseClick(window().toolbar()->widgetForAction(commands().action(kFilter)), Qt::LeftButton);
        const int shown = list().proxy()->rowCount();
        // Both bounds are strict: a type that matched no file, or all of them, would not show that
        // the count distinguishes shown from found.
        QVERIFY(shown > 0 && shown < found);
        QCOMPARE(window().statusText(), QStringLiteral("%1 of %2 files shown").arg(shown).arg(found));

        // By keyboard: View > Filter..., "all types" again, Enter: all show, the scan's count.
        WhenOpens<FilterDialog>([](FilterDialog* dialog) {
            qobject_cast<QComboBox*>(dialog->control(114))->setCurrentIndex(0);
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        PressInMenu(window().menuBar()->actions()[2]->menu(), {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
        QTRY_COMPARE(list().proxy()->rowCount(), found);
        // With nothing hidden the text returns to the one a finished scan leaves, not to "n of n
        // files shown".
        QCOMPARE(window().statusText(), CompletedText(static_cast<std::uint32_t>(found)));
    }

    void columnWidthsAndOrderSurviveARestart() {
        QHeaderView* header = list().view()->header();
        const int typeWidth = header->sectionSize(kColumnType);
        // By mouse: the type column's right edge dragged 60 pixels on.
        const int edge = header->sectionViewportPosition(kColumnType) + typeWidth - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        QTest::mouseMove(header->viewport(), QPoint(edge + 60, y));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 60, y));
        QCOMPARE(header->sectionSize(kColumnType), typeWidth + 60);
        // moveSection counts in visual positions, so the size column's present place is looked up
        // first; logicalIndex(1) then tells which column stands second.
        header->moveSection(header->visualIndex(kColumnSize), 1);  // as a drag of the header does
        QCOMPARE(header->logicalIndex(1), int{kColumnSize});

        restart();
        // The old header went with the old window and has to be fetched again.
        header = list().view()->header();
        QCOMPARE(header->sectionSize(kColumnType), typeWidth + 60);
        QCOMPARE(header->logicalIndex(1), int{kColumnSize});
        // Through a tree and back, the list keeps them too.
        openTree("jfs-legacy.img");
        openScanned("jfs-os2.img");
        QCOMPARE(header->sectionSize(kColumnType), typeWidth + 60);
        QCOMPARE(header->logicalIndex(1), int{kColumnSize});
    }

    void recentVolumesReopenByMouseAndKeyboard() {
        const std::string os2 = fixtures::ImagePath("jfs-os2.img");
        const std::string legacy = fixtures::ImagePath("jfs-legacy.img");
        openScanned("jfs-os2.img");
        openTree("jfs-legacy.img");
        restart();
        QMenu* recent = window().recentMenu();
        // The newest comes first: the tree of the second image is item 0, the scan of the first is
        // item 1.
        QCOMPARE(recent->actions().size(), 2);
        QVERIFY(recent->actions()[0]->text().contains(QString::fromStdString(legacy)));
        QVERIFY(recent->actions()[0]->text().contains(TextOf("MENU_RECENT_RECOVERY")));

        ClickInMenu(recent, recent->actions()[1]);  // by mouse: the scanned image
        list().waitForScanEnd();
        QCOMPARE(list().volumeName(), os2);
        QVERIFY(list().undeleteMode());
        QVERIFY(list().proxy()->rowCount() > 0);

        // Reopening the scanned image moved it to the front, so the tree is now the second item
        // and answers to the key 2. The count checked below stays at two because reopening moves
        // an entry and does not add one.
        PressInMenu(recent, {Qt::Key_2});  // by keyboard: now second, the tree
        list().waitForFolderReads();
        QCOMPARE(list().volumeName(), legacy);
        QVERIFY(!list().undeleteMode());
        QCOMPARE(recent->actions().size(), 2);
    }

    // A stored layout is used only when it is whole: twelve widths, each column once.
    void storedLayoutIsCheckedWhenRead() {
        ColumnLayout layout;
        for (int i = 0; i < kListColumnCount; ++i) {
            layout.widths[static_cast<std::size_t>(i)] = 10 * i;
            // The order is the reverse of the natural one, 11 down to 0, so a parser that ignored
            // the stored order would be caught.
            layout.order[static_cast<std::size_t>(kListColumnCount - 1 - i)] = i;
        }
        const std::string text = LayoutText(layout);
        QVERIFY(ParseLayout(text).has_value());
        QCOMPARE(ParseLayout(text)->order, layout.order);
        // In turn: nothing at all, too few numbers, column 0 twice with 11 absent, a width of
        // 9999, a column number 12 past the last one, and a comma too many after the widths.
        const char* damaged[] = {"", "1,2,3|0,1,2", "0,10,20,30,40,50,60,70,80,90,100,110|0,0,1,2,3,4,5,6,7,8,9,10",
                                 "0,10,20,30,40,50,60,70,80,90,100,9999|0,1,2,3,4,5,6,7,8,9,10,11",
                                 "0,10,20,30,40,50,60,70,80,90,100,110|0,1,2,3,4,5,6,7,8,9,10,12",
                                 "0,10,20,30,40,50,60,70,80,90,100,110,|0,1,2,3,4,5,6,7,8,9,10,11"};
        for (const char* bad : damaged) QVERIFY2(!ParseLayout(bad).has_value(), bad);
    }

    void recentTextKeepsOnlyWhatItCanReadBack() {
        std::vector<VolumeChoice> volumes{{"/a.img", std::nullopt, false, false},
                                          {"/dev/sdb1", std::nullopt, true, false},
                                          {"/b.img", std::nullopt, false, true},
                                          {"/bad\tname", std::nullopt, false, false}};
        // A tab separates the fields of a line, so a path with a tab in it could not be read back
        // and is left out: four volumes go in and three come out, with their modes kept.
        const std::vector<VolumeChoice> read = ParseRecent(RecentText(volumes));
        QCOMPARE(read.size(), std::size_t{3});
        QCOMPARE(read[1].path, std::string("/dev/sdb1"));
        QVERIFY(read[1].recovery && !read[2].recovery && read[2].deep);
        // Each line is broken in its own way: an unknown mark before the tab, an empty line, a
        // path without a mark, and a mark without a tab.
        QVERIFY(ParseRecent("x\t/a\n\n/b\nr/c\n").empty());
    }

    // The drive dialog's file picker starts in the folder of the image opened last.
    void theImagePickerStartsWhereTheLastImageWas() {
        QTemporaryDir folder;
        const QString image = folder.filePath(QStringLiteral("volume.img"));
        // A link is enough to give the image a path in the temporary folder without copying it;
        // the folder remembered must be the link's, not the one it points to.
        QVERIFY(QFile::link(QString::fromStdString(fixtures::ImagePath("jfs-os2.img")), image));
        auto chooseImageEntry = [](SelectDriveDialog& dialog) {
            QComboBox* drives = dialog.driveList();
            drives->setCurrentIndex(drives->count() - 1);
            // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so
            // the signal is emitted by hand. The entry for an image file is the last in the list.
            emit drives->activated(drives->count() - 1);
        };
        {
            // The inner block ends this dialog's life before restart() destroys the window that is
            // its parent; a parent would otherwise delete an object that lives on the stack.
            SelectDriveDialog dialog(&window());
            dialog.setImageChooser([&image] { return image; });
            chooseImageEntry(dialog);
        }
        restart();
        QCOMPARE(LastImageFolder(), QDir(folder.path()).absolutePath());
        QString startedIn;
        // This time no chooser is set, so the real file dialog opens. The handler notes its folder
        // and rejects it, which lets the call below return.
        WhenOpens<QFileDialog>([&startedIn](QFileDialog* picker) {
            startedIn = picker->directory().absolutePath();
            picker->reject();
        });
        SelectDriveDialog dialog(&window());
        chooseImageEntry(dialog);
        QCOMPARE(startedIn, QDir(folder.path()).absolutePath());
    }

    // The first place of the window fits the list's columns where the screen has the room.
    void theFirstPlaceFitsTheColumnsAndTheScreen() {
        // Columns of 1500 pixels get 40 more for the window, 1540 in all. On the 1024 pixel screen
        // the width is cut to the screen's. A screen only 400 high takes the full height from its
        // top edge, and 600 + 40 = 640 still fits its width.
        QCOMPARE(DefaultPlacement(1500, QRect(0, 0, 1920, 1080)).width(), 1540);
        const QRect narrow = DefaultPlacement(1500, QRect(0, 0, 1024, 768));
        QCOMPARE(narrow, QRect(0, 100, 1024, 500));
        QCOMPARE(DefaultPlacement(600, QRect(100, 0, 800, 400)), QRect(100, 0, 640, 400));
        // The profile was cleared in init() and this window has stored nothing, so the default
        // place applies and replaces the 900 by 600 set in restart().
        window().restorePlacement();
        const QRect available = window().screen()->availableGeometry();
        QCOMPARE(window().width(), std::min(list().columnsWidth() + 40, available.width()));
        QVERIFY(available.contains(window().geometry()));
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<ListHabitsTest>(argc, argv); }

#include "list_habits_test.moc"
