// The attribute viewer and the file viewer on the committed OS/2 volume: what each page
// shows, the titles, following the selection only while shown, and errors of the library.
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ea_viewer.h"
#include "file_viewer.h"
#include "fixtures.h"
#include "view_text.h"
#include "volume_helpers.h"
#include "window_test_support.h"

using namespace nalo;
using windowtest::MessageBoxCatcher;

namespace {

// A path missing from the manifest ends the whole program through qFatal, so callers use the
// reference without a check.
const fixtures::Entry& Entry(const char* path) {
    const fixtures::Entry* entry = fixtures::LoadManifest("jfs-os2.img").find(path);
    if (!entry) qFatal("no %s in the manifest", path);
    return *entry;
}

// Reads through a volume handle of its own, separate from the volume_ the viewers are given. The
// expected bytes therefore come from the library directly and not from what a viewer holds.
std::vector<std::uint8_t> WholeFile(const char* path) {
    testing_support::OpenVolume volume;
    if (volume.open(fixtures::ImagePath("jfs-os2.img")) != 0) qFatal("cannot open the volume");
    return testing_support::ReadWholeFile(volume.get(), Entry(path).inode).bytes;
}

}  // namespace

class ViewersTest : public QObject {
    Q_OBJECT

    testing_support::OpenVolume volume_;
    // Filled once in initTestCase and only read afterwards. Should the scan report an inode twice,
    // the later entry replaces the earlier one.
    std::map<std::uint32_t, FileEntry> found_;  // what the scan reports, by inode

    // Takes the size from the scan, as the viewer expects it, and uses the manifest only to turn
    // the path into an inode. An inode the scan did not report makes at() throw.
    std::uint32_t EaSize(const char* path) { return found_.at(Entry(path).inode).eaSize; }

    // Keeps the order of the list widget, so comparing the result with a literal list checks the
    // sorting as well as the names.
    static QStringList Names(const ViewEADialog& viewer) {
        QStringList names;
        for (int i = 0; i < viewer.attributeList()->count(); ++i) names << viewer.attributeList()->item(i)->text();
        return names;
    }
    // Makes the item current as a side effect, and the viewer then fills its value text and icon
    // area for it; checks that follow a call see that attribute's state. No match or several give
    // "<missing>", which differs from the empty text a found attribute such as .ICON can have.
    static QString ValueOf(ViewEADialog& viewer, const QString& name) {
        QList<QListWidgetItem*> items = viewer.attributeList()->findItems(name, Qt::MatchExactly);
        if (items.size() != 1) return "<missing>";
        viewer.attributeList()->setCurrentItem(items.front());
        return viewer.valueText()->toPlainText();
    }

private slots:
    void initTestCase() {
        QCOMPARE(volume_.open(fixtures::ImagePath("jfs-os2.img")), 0u);
        for (const FileEntry& entry : testing_support::FindAll(volume_.get(), 0)) found_[entry.inode] = entry;
        QVERIFY(found_.count(Entry("/doomed/picture.png").inode));
    }

    void eaViewerShowsTheAttributesSortedWithTheirValues() {
        ViewEADialog viewer;
        viewer.ShowEaViewer();
        const std::uint32_t inode = Entry("/doomed/picture.png").inode;
        // The viewer has to be shown before it gets a target, since a hidden one reads nothing.
        // The read ends later, so waitForRead comes before any check of the content.
        viewer.SetEaTarget(volume_.get(), inode, EaSize("/doomed/picture.png"));
        viewer.waitForRead();
        QVERIFY2(viewer.windowTitle().startsWith(QString("Extended attributes - inode %1 - created ").arg(inode)),
                 qPrintable(viewer.windowTitle()));
        QCOMPARE(Names(viewer), (QStringList{".COMMENTS", ".ICON", ".LONGNAME", ".TYPE"}));
        QCOMPARE(ValueOf(viewer, ".LONGNAME"), QString("Holiday picture.png"));
        QCOMPARE(ValueOf(viewer, ".TYPE"), QString("PNG Image\n"));
        QCOMPARE(ValueOf(viewer, ".COMMENTS"), QString("Taken at the lake\nKeep this one\n"));
        windowtest::Picture(&viewer, "ea-viewer-text");
        // .COMMENTS was selected last, and a text attribute must leave the icon area empty.
        QVERIFY(viewer.iconArea()->icon().isNull());

        // For an icon the value text is empty and the picture appears in the icon area instead.
        QCOMPARE(ValueOf(viewer, ".ICON"), QString());
        const QImage icon = viewer.iconArea()->icon();
        QCOMPARE(icon.size(), QSize(32, 32));
        // A transparent corner and an opaque blue centre check two things at once: that the icon's
        // mask is applied, and that red and blue are not swapped.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(icon.pixel(16, 16), qRgba(0, 0, 255, 255));
        windowtest::Picture(&viewer, "ea-viewer-icon");

        // The raw page: the stored list, its NUL bytes as blanks.
        const QString raw = viewer.rawText()->toPlainText();
        QVERIFY(raw.contains(".LONGNAME"));
        QVERIFY(raw.contains("Holiday picture.png"));
        QVERIFY(!raw.contains(QChar(0)));
        QCOMPARE(viewer.pages()->tabText(0), QString("Formatted"));
        viewer.pages()->setCurrentIndex(1);
        windowtest::Picture(&viewer, "ea-viewer-raw");
    }

    void eaViewerOfAListOfAnotherSizeShowsOnlyTheRawBytes() {
        ViewEADialog viewer;
        viewer.ShowEaViewer();
        const std::uint32_t size = EaSize("/doomed/inline-ea.txt");
        // Ten bytes less than the scan reported, so the size passed in disagrees with the stored
        // list. The formatted page then stays empty, and the raw page ends at the smaller size,
        // before the text "Plain Text" is complete.
        viewer.SetEaTarget(volume_.get(), Entry("/doomed/inline-ea.txt").inode, size - 10);
        viewer.waitForRead();
        QCOMPARE(viewer.attributeList()->count(), 0);
        QVERIFY(viewer.rawText()->toPlainText().contains(".LONGNAME"));
        QVERIFY2(!viewer.rawText()->toPlainText().contains("Plain Text"), "cut to the expected size");
    }

    void eaViewerFollowsTheSelectionOnlyWhileShown() {
        ViewEADialog viewer;
        const std::uint32_t picture = Entry("/doomed/picture.png").inode;
        viewer.SetEaTarget(volume_.get(), picture, EaSize("/doomed/picture.png"));
        viewer.waitForRead();
        QCOMPARE(viewer.attributeList()->count(), 0);  // hidden: nothing read
        viewer.ShowEaViewer();
        viewer.SetEaTarget(volume_.get(), picture, EaSize("/doomed/picture.png"));
        viewer.waitForRead();
        QCOMPARE(viewer.attributeList()->count(), 4);
        viewer.SetEaTarget(volume_.get(), Entry("/doomed/inline-ea.txt").inode, EaSize("/doomed/inline-ea.txt"));
        viewer.waitForRead();
        QCOMPARE(Names(viewer), (QStringList{".LONGNAME", ".TYPE"}));
        // Inode 0 means that no file is selected: the list and the title are both cleared.
        viewer.SetEaTarget(volume_.get(), 0, 0);
        viewer.waitForRead();
        QCOMPARE(viewer.attributeList()->count(), 0);
        QCOMPARE(viewer.windowTitle(), QString());

        // Closed and shown again: the same file loads again.
        viewer.SetEaTarget(volume_.get(), picture, EaSize("/doomed/picture.png"));
        viewer.waitForRead();
        viewer.close();
        QVERIFY(!viewer.isViewerVisible());
        // Closing must make the viewer forget which file it had loaded. If it still took the inode
        // for the current one, the list could stay as it was before the close or remain empty.
        viewer.ShowEaViewer();
        viewer.SetEaTarget(volume_.get(), picture, EaSize("/doomed/picture.png"));
        viewer.waitForRead();
        QCOMPARE(viewer.attributeList()->count(), 4);
    }

    void eaViewerShowsTheLibrarysErrorAndStaysEmpty() {
        ViewEADialog viewer;
        viewer.ShowEaViewer();
        // Has to exist before the target is set: its timer closes the error box, which would
        // otherwise wait for a click, and counts it.
        MessageBoxCatcher boxes;
        viewer.SetEaTarget(volume_.get(), Entry("/doomed/small.txt").inode, 0);  // a file without a list
        viewer.waitForRead();
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(viewer.attributeList()->count(), 0);
        QCOMPARE(viewer.rawText()->toPlainText(), QString());
    }

    void fileViewerTitlesAndTheFirst64KiB() {
        struct Case {
            const char* path;
            std::size_t shown;
            bool partial;
        };
        // Two files below the limit and one above it. The limit is 64 * 1024 = 65536 bytes, so
        // large.bin shows exactly that many and is marked partial, while the 100 and 20000 byte
        // files are shown whole.
        for (const Case& c : {Case{"/doomed/small.txt", 100, false}, Case{"/doomed/tree/sub/two.bin", 20000, false},
                              Case{"/doomed/large.bin", 65536, true}}) {
            ViewINodeDialog viewer;
            viewer.Show();
            const std::uint32_t inode = Entry(c.path).inode;
            viewer.SetFile(volume_.get(), inode, 0);
            viewer.waitForRead();
            const std::vector<std::uint8_t> whole = WholeFile(c.path);
            QCOMPARE(viewer.shownBytes(), std::vector<std::uint8_t>(whole.begin(), whole.begin() + c.shown));
            // The inode's own moment to the nanosecond, its rights and owner (root wrote it).
            const std::time_t modified = Entry(c.path).mtime;
            std::tm utc{};
            // The title gives its times in UTC, so the expected moment is built with gmtime_r and
            // does not depend on the machine's time zone.
            gmtime_r(&modified, &utc);
            char moment[32];
            std::strftime(moment, sizeof moment, "%Y-%m-%d %H:%M:%S", &utc);
            // The title is matched as a pattern because the manifest time is in whole seconds: the
            // nine-digit fraction is optional, and the creation time is checked only for its
            // characters.
            QString title = QString("View deleted file - inode %1 - modified %2(\\.\\d{9})?, created [-0-9 :.]+, -rw-r--r--, owner 0:0")
                                .arg(inode)
                                .arg(QRegularExpression::escape(moment));
            // Escaped because the parentheses would otherwise form a group and not match
            // themselves.
            if (c.partial) title += QRegularExpression::escape("  (first 64 KB shown)");
            // Anchored at both ends, so a partial mark on a file that is shown whole fails the
            // test too.
            QVERIFY2(QRegularExpression("^" + title + "$").match(viewer.windowTitle()).hasMatch(),
                     qPrintable(viewer.windowTitle()));
            QCOMPARE(viewer.currentView(), ViewINodeDialog::View::Text);
            QVERIFY(!viewer.viewButton(ViewINodeDialog::View::Picture)->isEnabled());
            // One character for each byte: bytes that are not printable must neither vanish nor
            // join into one character.
            QCOMPARE(viewer.textView()->toPlainText().size(), static_cast<qsizetype>(c.shown));
            QVERIFY(viewer.hexView()->toPlainText().startsWith("00000000  "));
            if (c.partial) windowtest::Picture(&viewer, "file-viewer-first-64k");
        }
    }

    void fileViewerShowsAPictureAndSwitchesWithOneClick() {
        ViewINodeDialog viewer;
        viewer.Show();
        viewer.SetFile(volume_.get(), Entry("/doomed/picture.png").inode, 0);
        viewer.waitForRead();
        // The viewer picks the Picture view by itself here; no button has been clicked yet.
        QCOMPARE(viewer.currentView(), ViewINodeDialog::View::Picture);
        QCOMPARE(viewer.picture().size(), QSize(96, 64));
        windowtest::Picture(&viewer, "file-viewer-picture");
        QTest::mouseClick(viewer.viewButton(ViewINodeDialog::View::Hex), Qt::LeftButton);
        QCOMPARE(viewer.currentView(), ViewINodeDialog::View::Hex);
        // The offset column comes first, then the bytes; 89 50 4e 47 is the start of the PNG
        // signature.
        QVERIFY(viewer.hexView()->toPlainText().startsWith("00000000  89 50 4e 47"));
        windowtest::Picture(&viewer, "file-viewer-hex");
        QTest::mouseClick(viewer.viewButton(ViewINodeDialog::View::Text), Qt::LeftButton);
        QCOMPARE(viewer.currentView(), ViewINodeDialog::View::Text);
        windowtest::Picture(&viewer, "file-viewer-text");
        QTest::mouseClick(viewer.viewButton(ViewINodeDialog::View::Picture), Qt::LeftButton);
        QCOMPARE(viewer.currentView(), ViewINodeDialog::View::Picture);
    }

    void fileViewerReadsOnlyWhileShownAndOnlyANewFile() {
        ViewINodeDialog viewer;
        const std::uint32_t small = Entry("/doomed/small.txt").inode;
        // Given while hidden, the file is not read, and it must not be remembered as the current
        // one either: the same call after Show has to load its 100 bytes.
        viewer.SetFile(volume_.get(), small, 0);
        viewer.waitForRead();
        QVERIFY(viewer.shownBytes().empty());
        viewer.Show();
        viewer.SetFile(volume_.get(), small, 0);
        viewer.waitForRead();
        QCOMPARE(viewer.shownBytes().size(), 100u);
        // Typed over the loaded text to detect a second read, which would replace the marker with
        // the file's content.
        viewer.textView()->setPlainText("marker");
        viewer.SetFile(volume_.get(), small, 0);
        viewer.waitForRead();
        QCOMPARE(viewer.textView()->toPlainText(), QString("marker"));  // the same file is not read again
        viewer.SetFile(volume_.get(), 0, 0);
        viewer.waitForRead();
        QVERIFY(viewer.shownBytes().empty());
        QCOMPARE(viewer.windowTitle(), QString());
    }

    void fileViewerShowsTheLibrarysError() {
        ViewINodeDialog viewer;
        viewer.Show();
        MessageBoxCatcher boxes;
        // An inode number the volume cannot serve. The title then has only the number, in decimal
        // as 16777215, without times, rights or owner, as there is no inode to take them from.
        viewer.SetFile(volume_.get(), 0xFFFFFF, 0);
        viewer.waitForRead();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(viewer.shownBytes().empty());
        QCOMPARE(viewer.windowTitle(), QString("View deleted file - inode %1").arg(0xFFFFFF));
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<ViewersTest>(argc, argv); }
#include "viewers_test.moc"
