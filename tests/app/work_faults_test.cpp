// What a user met around the work on threads: viewers that outlived the main window (and
// kept the program running), an aborted save that called the file in hand an unknown
// error, an aborted content search that said nothing of the files it left, titles that
// did not say which moment of the inode they show, a toolbar icon that looked disabled.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <functional>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "command_connections.h"
#include "command_table.h"
#include "content_search.h"
#include "controls.h"
#include "delayed_reads.h"
#include "ea_viewer.h"
#include "file_list.h"
#include "file_list_proxy.h"
#include "file_record.h"
#include "file_viewer.h"
#include "filter_dialog.h"
#include "fixtures.h"
#include "icon_set.h"
#include "job_thread.h"
#include "main_window.h"
#include "profile.h"
#include "profile_blocks.h"
#include "progress_dialog.h"
#include "save_selection.h"
#include "save_texts.h"
#include "saved_tree.h"
#include "tessel.h"
#include "viewer_commands.h"
#include "volume_helpers.h"
#include "list_test_support.h"
#include "window_test_support.h"
#include "window_texts.h"

using namespace nalo;
using namespace std::chrono_literals;

class WorkFaultsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<windowtest::WindowUnderTest> ui_;

    FileList& list() { return ui_->window->fileList(); }
    ViewerCommands& commands() { return *ui_->viewers; }
    MainWindow& window() { return *ui_->window; }
    static std::uint32_t InodeOf(const char* image, const char* path) { return windowtest::InodeIn(image, path); }
    void Select(std::uint64_t inode) { QVERIFY2(windowtest::SelectInode(list(), inode), "record not shown"); }
    void OpenOs2Volume() {
        QVERIFY(list().OpenVolume({fixtures::ImagePath("jfs-os2.img"), std::nullopt, false}));
        list().waitForScanEnd();
    }
    // The inode's creation stamp as the titles show it.
    static QString CreationOf(VolumeContext* volume, std::uint32_t inode) {
        InodeInfo info;
        if (JFSQueryInodeInfo(volume, inode, 0, &info) != 0 || (info.kept & INODE_INFO_CREATION) == 0) return {};
        std::string moment = IsoTime(info.creation);
        moment[10] = ' ';
        return QString::fromStdString(moment);
    }

private slots:
    void init() { ui_ = std::make_unique<windowtest::WindowUnderTest>(); }
    void cleanup() {
        ui_.reset();
    }

    void ctrlXWithViewersOpenEndsTheRunAndKeepsTheirPlace_data() {
        QTest::addColumn<bool>("viewersClosedFirst");
        QTest::newRow("the main window first") << false;
        QTest::newRow("the viewers first") << true;
    }
    void ctrlXWithViewersOpenEndsTheRunAndKeepsTheirPlace() {
        QFETCH(bool, viewersClosedFirst);
        OpenOs2Volume();
        window().show();
        Select(InodeOf("jfs-os2.img", "/doomed/picture.png"));
        window().commands().action(kViewFile)->trigger();
        window().commands().action(kViewEa)->trigger();
        QVERIFY(commands().reader().waitForIdle());
        QVERIFY(commands().fileViewer().isVisible() && commands().eaViewer().isVisible());
        if (viewersClosedFirst) {
            commands().fileViewer().close();
            commands().eaViewer().close();
        }
        bool timedOut = false;
        QTimer::singleShot(0, &window(), [this] { window().commands().action(kExit)->trigger(); });
        QTimer limit;  // ends with the test, fired or not
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        limit.start(1000);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!timedOut);
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(!commands().fileViewer().isVisible() && !commands().eaViewer().isVisible());
        QVERIFY(QueryProfileData({}, kProfileApp, "ViewPos").has_value());
        QVERIFY(QueryProfileData({}, kProfileApp, "ViewFC").has_value());
    }

    // Saves two files of jfs-indexed.img into a new folder with the progress dialog, each
    // sector read slowed by `delay`; `watch` sees the dialog before it runs.
    static SaveOutcome SaveBehindDialog(const char* first, const char* second, std::chrono::milliseconds delay,
                                        const std::function<void(ProgressDialog&)>& watch) {
        const char* image = "jfs-indexed.img";
        testing_support::OpenVolume volume;
        if (volume.open(fixtures::ImagePath(image)) != 0) qFatal("cannot open %s", image);
        const fixtures::Manifest& manifest = fixtures::LoadManifest(image);
        QTemporaryDir into;
        const std::vector<SaveItem> items{nalo_testing::ItemOf(*manifest.find(first)),
                                          nalo_testing::ItemOf(*manifest.find(second))};
        ProgressDialog dialog(nullptr, volume.get(), into.path().toStdString(), items, false);
        watch(dialog);
        testing_support::DelayedReads slow(volume.get(), delay);
        dialog.exec();
        return dialog.outcome();
    }

    // Abort while a file is being written: the summary names that file as aborted.
    void anAbortedSaveCallsTheFileInHandAborted() {
        const SaveOutcome outcome = SaveBehindDialog("/big/few-mib.bin", "/frag/a.bin", 2ms, [this](ProgressDialog& dialog) {
            connect(&dialog, &ProgressDialog::barsChanged, this, [&dialog](int file, int) {
                if (file > 0 && dialog.abortButton()->isEnabled()) dialog.abortButton()->click();
            });
        });
        QVERIFY(outcome.aborted);
        QCOMPARE(outcome.failures.size(), std::size_t(1));
        const QString lines = FailureLines(outcome);
        QVERIFY2(lines.contains(QStringLiteral(": ") + SaveText("FSP_FILE_ABORTED")), qPrintable(lines));
        QVERIFY2(!lines.contains(SaveText("JTE_UNKNOWN_ERROR")), qPrintable(lines));
    }

    // The save's progress names the file being written (not its inode) and shows the bytes
    // done of all, the speed and the time left; at the end, all bytes of all.
    void theSaveProgressNamesTheFileAndShowsBytesSpeedAndTimeLeft() {
        QStringList lines, rates;
        QString last;
        QTimer watch;
        // Slow enough for a speed to show.
        const SaveOutcome outcome = SaveBehindDialog("/frag/a.bin", "/frag/b.bin", 4ms, [&](ProgressDialog& dialog) {
            connect(&watch, &QTimer::timeout, &dialog, [&] {
                lines << dialog.textLine()->text();
                rates << dialog.rateLine()->text();
            });
            connect(&dialog, &QDialog::finished, [&] { last = dialog.rateLine()->text(); });
            watch.start(20);
        });
        QVERIFY(outcome.complete());
        QVERIFY2(lines.filter("a.bin: ").size() + lines.filter("b.bin: ").size() > 0, qPrintable(lines.join('|')));
        QVERIFY2(lines.filter("inode").isEmpty(), qPrintable(lines.join('|')));
        QVERIFY2(!rates.filter(QRegularExpression("/s, .* left$")).isEmpty(), qPrintable(rates.join('|')));
        QCOMPARE(last, QStringLiteral("512 KiB of 512 KiB"));
    }

    // The files an aborted search did not reach stay shown, and the window says how many.
    void anAbortedSearchSaysHowManyFilesItDidNotSearch() {
        OpenOs2Volume();
        const int shown = list().proxy()->rowCount();
        windowtest::MessageBoxCatcher boxes;
        QTimer driver;
        QString searchLine;
        connect(&driver, &QTimer::timeout, this, [&searchLine] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* filter = qobject_cast<FilterDialog*>(modal)) {
                qobject_cast<QCheckBox*>(filter->control(116))->setChecked(true);
                qobject_cast<QLineEdit*>(filter->control(118))->setText("not on this volume");
                filter->accept();
            } else if (auto* search = qobject_cast<SProgressDialog*>(modal)) {
                searchLine = search->findChild<QLabel*>("search_line")->text();
                if (search->filesSearched() >= 1) search->Abort();
            }
        });
        driver.start(5);
        testing_support::DelayedReads slow(list().volume(), 3ms);
        window().commands().action(kFilter)->trigger();
        driver.stop();
        // The line names the file searched, not its inode.
        QVERIFY2(searchLine.startsWith("Searching ") && !searchLine.contains("inode"), qPrintable(searchLine));
        const QString notice = commands().searchNotice();
        QVERIFY2(!notice.isEmpty(), "an aborted search leaves a notice");
        QVERIFY2(boxes.texts.contains(notice), qPrintable(boxes.texts.join('|')));
        QVERIFY2(list().proxy()->rowCount() > 0 && list().proxy()->rowCount() < shown, "some hidden, some left");
        // "N of M files were not searched": the N not searched are among those still shown.
        const QRegularExpressionMatch counts = QRegularExpression("(\\d+) of (\\d+)").match(notice);
        QVERIFY2(counts.hasMatch(), qPrintable(notice));
        QVERIFY(counts.captured(1).toInt() > 0);
        QVERIFY(counts.captured(1).toInt() <= list().proxy()->rowCount());
    }

    // The list's "Creation" column of a JFS volume may show another moment: the viewers
    // name the creation stamp the volume keeps, as such.
    void viewerTitlesNameTheCreationStamp() {
        OpenOs2Volume();
        const std::uint32_t picture = InodeOf("jfs-os2.img", "/doomed/picture.png");
        const QString created = CreationOf(list().volume(), picture);
        QVERIFY(!created.isEmpty());
        Select(picture);
        window().commands().action(kViewFile)->trigger();
        window().commands().action(kViewEa)->trigger();
        QVERIFY(commands().reader().waitForIdle());
        const QString named = WindowTextFormatted("VDF_CREATED", {created.toStdString()});
        QVERIFY2(commands().fileViewer().windowTitle().contains(named), qPrintable(commands().fileViewer().windowTitle()));
        QVERIFY2(commands().eaViewer().windowTitle().contains(WindowTextFormatted("VED_CREATED", {created.toStdString()})),
                 qPrintable(commands().eaViewer().windowTitle()));
    }

    // An enabled button's picture has colour; the disabled one is grey.
    void theViewFileButtonLooksEnabledWhenItIs() {
        const QIcon icon = ToolbarPicture(504);
        auto saturation = [](const QImage& image) {
            int most = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 128) most = std::max(most, QColor(image.pixel(x, y)).hsvSaturation());
            return most;
        };
        const QImage enabled = icon.pixmap(20, 20, QIcon::Normal).toImage();
        QVERIFY2(saturation(enabled) > 120, "the picture of an enabled button has colour");
    }

    void theSaveProgressIsWideEnoughForItsTitle() {
        testing_support::OpenVolume volume;
        QCOMPARE(volume.open(fixtures::ImagePath("jfs-indexed.img")), 0u);
        ProgressDialog dialog(nullptr, volume.get(), "/nonexistent", {}, false);
        dialog.setWindowTitle(QStringLiteral("Dateien werden gespeichert, ein sehr langer Titel in einer anderen Sprache"));
        QVERIFY(dialog.layout()->sizeConstraint() != QLayout::SetFixedSize);
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<WorkFaultsTest>(argc, argv); }

#include "work_faults_test.moc"
