// What the window tells a user about the volume in hand: a copy cut short is said once
// with how much of it is there, a stopped scan says it was stopped, error boxes name the
// volume they are about, cancelling the filter changes nothing, and the creation column
// says what its times are.
#include <QComboBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "command_connections.h"
#include "command_table.h"
#include "controls.h"
#include "file_list.h"
#include "file_list_model.h"
#include "filter_dialog.h"
#include "fixtures.h"
#include "icon_set.h"
#include "main_window.h"
#include "run_program.h"
#include "viewer_commands.h"
#include "window_test_support.h"

using namespace nalo;

namespace {

// The first `bytes` of a committed image, in `folder`.
std::string CutCopy(const QTemporaryDir& folder, const std::string& image, std::uint64_t bytes) {
    const std::string copy = folder.filePath(QString::fromStdString(image)).toStdString();
    std::ifstream in(fixtures::ImagePath(image), std::ios::binary);
    std::vector<char> head(bytes);
    in.read(head.data(), static_cast<std::streamsize>(bytes));
    std::ofstream(copy, std::ios::binary).write(head.data(), in.gcount());
    return copy;
}

// Runs `act` inside the filter dialog the next command opens.
void InFilterDialog(const std::function<void(FilterDialog&)>& act) {
    QTimer::singleShot(0, [act] {
        if (auto* dialog = qobject_cast<FilterDialog*>(QApplication::activeModalWidget())) act(*dialog);
    });
}

}  // namespace

class WindowNoticesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<IconSet> icons_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<ViewerCommands> viewers_;
    QTemporaryDir scratch_;

    FileList& list() { return window_->fileList(); }
    bool Open(const std::string& path) {
        const bool opened = list().OpenVolume({path, std::nullopt, false});
        list().waitForScanEnd();
        return opened;
    }

private slots:
    void init() {
        QSettings(QStringLiteral("Nalo"), QStringLiteral("Nalo")).clear();
        icons_ = std::make_unique<IconSet>();
        window_ = std::make_unique<MainWindow>(*icons_);
        viewers_ = std::make_unique<ViewerCommands>(*window_);
        ConnectCommands(*window_, *viewers_);
        list().setCompletionPause(0);
    }
    void cleanup() {
        viewers_.reset();
        window_.reset();
        icons_.reset();
    }

    void aCopyCutShortIsSaidOnceWithHowMuchOfItIsThere() {
        const std::string copy = CutCopy(scratch_, "jfs-indexed.img", 8u << 20);
        windowtest::MessageBoxCatcher boxes;
        QVERIFY(Open(copy));
        QTRY_COMPARE(boxes.texts.size(), 1);
        const QString text = boxes.texts.front();
        QVERIFY2(text.startsWith("Volume " + QString::fromStdString(copy) + ":\n"), qPrintable(text));
        QVERIFY2(text.contains("The volume is shorter than it says: 8388608 of 32292864 bytes are there."),
                 qPrintable(text));
        QVERIFY(list().model()->rowCount() > 0);  // what the copy holds is listed

        boxes.texts.clear();
        QVERIFY(Open(fixtures::ImagePath("jfs-indexed.img")));
        QTest::qWait(50);
        QVERIFY2(boxes.texts.isEmpty(), "a whole volume is not remarked on");
    }

    // nalo --list and --extract say it once on standard error, and go on.
    void theConsoleJobsSayItToo() {
        const std::string copy = CutCopy(scratch_, "jfs-indexed.img", 8u << 20);
        const std::string into = scratch_.filePath("extracted").toStdString();
        const std::string said = "nalo: " + copy + ": The volume is shorter than it says: 8388608 of 32292864 bytes";
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--list", copy}, std::vector<std::string>{"--extract", into, copy}}) {
            testing_support::ProgramResult run =
                testing_support::RunProgramApart(NALO_BINARY, arguments, "", {"LC_ALL=C.UTF-8"});
            const QString err = QString::fromStdString(run.err);
            QCOMPARE(err.count(QString::fromStdString(said)), 1);
            QVERIFY2(run.exitCode == 0 || run.exitCode == 3, qPrintable(err));
            // What the missing part held was not given back: the extraction is not whole.
            if (arguments.front() == "--extract") QCOMPARE(run.exitCode, 3);
        }
    }

    void aStoppedScanSaysItWasStopped() {
        QVERIFY(list().OpenVolume({fixtures::ImagePath("jfs-indexed.img"), std::nullopt, false}));
        list().StopScan();
        list().waitForScanEnd();
        QVERIFY2(list().statusText().startsWith("Scan stopped: "), qPrintable(list().statusText()));

        QVERIFY(Open(fixtures::ImagePath("jfs-os2.img")));
        QVERIFY2(list().statusText().startsWith("Scan completed: "), qPrintable(list().statusText()));
    }

    void errorBoxesNameTheirVolume() {
        const std::string plain = scratch_.filePath("plain.txt").toStdString();
        std::ofstream(plain) << "not a volume";
        windowtest::MessageBoxCatcher boxes;
        QVERIFY(!Open(plain));
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.front().startsWith("Volume " + QString::fromStdString(plain) + ":\n"),
                 qPrintable(boxes.texts.front()));
    }

    // The menu item and the toolbar button are one checkable action: its click flips
    // the mark before the dialog opens, so a cancel must put it back.
    void cancellingTheFilterLeavesItsMarkAsItWas() {
        QVERIFY(Open(fixtures::ImagePath("jfs-os2.img")));
        QAction* filter = window_->commands().action(kFilter);
        auto* button = qobject_cast<QToolButton*>(window_->toolbar()->widgetForAction(filter));
        QVERIFY(button != nullptr);
        InFilterDialog([](FilterDialog& dialog) { dialog.reject(); });
        filter->trigger();
        QVERIFY(!filter->isChecked());
        QVERIFY(!button->isChecked());

        InFilterDialog([](FilterDialog& dialog) {
            auto* types = qobject_cast<QComboBox*>(dialog.control(114));
            types->setCurrentIndex(1);
            dialog.accept();
        });
        filter->trigger();
        QVERIFY(filter->isChecked());

        InFilterDialog([](FilterDialog& dialog) { dialog.reject(); });
        filter->trigger();
        QVERIFY2(filter->isChecked(), "the filter set before is still active");
        QVERIFY(button->isChecked());
    }

    void theCreationColumnSaysWhatItsTimesAre() {
        const QString tip =
            list().model()->headerData(kColumnCreation, Qt::Horizontal, Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains("JFS") && tip.contains("deleted"), qPrintable(tip));
        QVERIFY(list().model()->headerData(kColumnSize, Qt::Horizontal, Qt::ToolTipRole).isNull());
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<WindowNoticesTest>(argc, argv); }

#include "window_notices_test.moc"
