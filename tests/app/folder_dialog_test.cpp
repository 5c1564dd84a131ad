// The folder dialog's habits and faults offscreen (a new hidden folder, a typed path,
// the destination remembered across a restart), and the summary of a stopped save.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <unistd.h>

#include "fixtures.h"
#include "progress_dialog.h"
#include "result_codes.h"
#include "save_selection.h"
#include "save_texts.h"
#include "saved_tree.h"
#include "select_folder_dialog.h"
#include "test_support.h"
#include "volume_helpers.h"
#include "window_test_support.h"

namespace fs = std::filesystem;
using namespace nalo;

namespace {

// Reads that take a millisecond each, so that a save can be stopped in its middle.
ReadSectorsFn unslowedRead = nullptr;
std::uint32_t SlowRead(VolumeContext* volume, std::uint64_t offset, std::uint32_t length, void* buffer,
                       std::uint32_t reserved) {
    usleep(1000);
    return unslowedRead(volume, offset, length, buffer, reserved);
}

}  // namespace

class FolderDialogTest : public QObject {
    Q_OBJECT

    fs::path scratch;
    std::vector<MountedFileSystem> root{{"/", "/dev/root", "ext4", false}};

private slots:
    void init() {
        scratch = fs::temp_directory_path() / ("nalo-folder-dialog-" + std::to_string(getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch / "Data");
    }
    void cleanup() { fs::remove_all(scratch); }

    // A new folder whose name starts with a dot is selected, and OK gives it.
    void aNewHiddenFolderIsSelected() {
        SelectFolderDialog dialog(nullptr, (scratch / "Data").string(), &root);
        dialog.setNameAsker([](const std::string&) { return std::string(".hidden"); });
        dialog.createButton()->click();
        QVERIFY(fs::is_directory(scratch / "Data" / ".hidden"));
        QCOMPARE(dialog.tree()->currentItem()->text(0), QString(".hidden"));
        dialog.okButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.folder(), (scratch / "Data" / ".hidden").string());
    }

    // The dialog opens on the last destination with its path in the field; a path typed
    // at once takes its place.
    void aPathTypedAtOnceReplacesTheOneShown() {
        fs::create_directories(scratch / "Other");
        SelectFolderDialog dialog(nullptr, (scratch / "Data").string(), &root);
        QStringList warnings;
        dialog.setWarning([&](const QString& text) { warnings << text; });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.pathField()->text(), QString::fromStdString((scratch / "Data").string()));
        dialog.pathField()->setFocus();
        QTest::keyClicks(dialog.pathField(), QString::fromStdString((scratch / "Other").string()));
        QTest::keyClick(dialog.pathField(), Qt::Key_Return);
        QCOMPARE(warnings, QStringList{});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.folder(), (scratch / "Other").string());
    }

    // A typed or pasted path: "~" is the home folder; a path that names no folder is
    // refused with a message and nothing is made; the tree follows a good one.
    void aTypedPathIsCheckedAndTaken() {
        testing_support::ScopedEnv home("HOME", scratch.string());
        fs::create_directories(scratch / ".config" / "deep");
        struct Case {
            std::string typed;
            std::string chosen;  // empty: refused
        };
        const std::vector<Case> cases = {
            {"~/.config/deep/", (scratch / ".config" / "deep").string()},
            {" " + (scratch / "Data").string() + " ", (scratch / "Data").string()},
            {(scratch / "missing" / "x").string(), ""},
            {"Data", ""},
        };
        for (const Case& c : cases) {
            SelectFolderDialog dialog(nullptr, std::string(), &root);
            QStringList warnings;
            dialog.setWarning([&](const QString& text) { warnings << text; });
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            dialog.pathField()->setFocus();
            dialog.pathField()->selectAll();
            QTest::keyClicks(dialog.pathField(), QString::fromStdString(c.typed));
            QTest::keyClick(dialog.pathField(), Qt::Key_Return);
            if (c.chosen.empty()) {
                QCOMPARE(warnings, QStringList{SaveText("SFD_NO_SUCH_FOLDER")});
                QVERIFY(dialog.result() != QDialog::Accepted);
                continue;
            }
            QVERIFY2(warnings.isEmpty(), c.typed.c_str());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.folder(), c.chosen);
            QCOMPARE(dialog.tree()->currentItem()->data(0, Qt::UserRole).toString(), QString::fromStdString(c.chosen));
        }
        QVERIFY(!fs::exists(scratch / "missing"));
    }

    // The folder chosen with OK is where a dialog with the same profile opens next time.
    void theLastDestinationIsRemembered() {
        const QString profile = QString::fromStdString((scratch / "profile.ini").string());
        const std::string chosen = (scratch / "Data").string();
        {
            SelectFolderDialog dialog(nullptr, chosen, &root, profile);
            dialog.okButton()->click();
            QCOMPARE(dialog.folder(), chosen);
        }
        SelectFolderDialog again(nullptr, std::string(), &root, profile);
        QVERIFY(again.tree()->currentItem() != nullptr);
        QCOMPARE(again.tree()->currentItem()->data(0, Qt::UserRole).toString(), QString::fromStdString(chosen));
        QCOMPARE(again.pathField()->text(), QString::fromStdString(chosen));
        SelectFolderDialog other(nullptr, std::string(), &root, QString::fromStdString((scratch / "other.ini").string()));
        QVERIFY(other.pathField()->text() != QString::fromStdString(chosen));
    }

    // Escape in the middle of a tree save: the file in hand is said to be stopped, the
    // files not reached are named, and no line speaks of an unknown error.
    void aStoppedSaveSaysSoInItsSummary() {
        testing_support::OpenVolume volume;
        QCOMPARE(volume.open(fixtures::ImagePath("jfs-indexed.img")), 0u);
        const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-indexed.img");
        ProgressDialog dialog(nullptr, volume.get(), scratch.string(), {nalo_testing::ItemOf(*manifest.find("/wide"))},
                              true);
        bool pressed = false;
        connect(&dialog, &ProgressDialog::barsChanged, this, [&](int, int total) {
            if (total == 0 || pressed) return;
            pressed = true;
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        unslowedRead = volume.get()->readSectors;
        volume.get()->readSectors = SlowRead;
        dialog.exec();
        volume.get()->readSectors = unslowedRead;
        const SaveOutcome& outcome = dialog.outcome();
        QVERIFY(outcome.aborted);
        const QString summary = SummaryText(outcome), lines = FailureLines(outcome);
        QVERIFY(summary.contains(SaveText("FSP_ABORTED")));
        QVERIFY2(!lines.contains(SaveText("JTE_UNKNOWN_ERROR")), qPrintable(lines));
        QVERIFY2(!lines.contains(CodeText(JTE_CANCELLED)), qPrintable(lines));
        QVERIFY(!outcome.notStarted.empty());
        QVERIFY(lines.contains(QString::fromStdString(outcome.notStarted.front()) + ": " + SaveText("FSP_NOT_STARTED")));
        for (const SaveFailure& failure : outcome.failures)
            QVERIFY(lines.contains(QString::fromStdString(failure.path) + ": " + SaveText("FSP_FILE_ABORTED")));
    }

    // Each other name the save gave, and each link passed by, has its line.
    void renamedFilesAndLinksHaveTheirLines() {
        SaveOutcome outcome;
        outcome.saved = 2;
        outcome.planned = 2;
        outcome.renamed = {{"a.txt", "a (1).txt", false, true}, {"long.txt", "lo.txt", true, false}};
        outcome.links = {"links/fast"};
        const QString summary = SummaryText(outcome);
        QVERIFY(summary.contains(SaveText("FSP_RENAMED")));
        QVERIFY(summary.contains(QString("a.txt \u2192 a (1).txt (") + SaveText("FSP_NAME_TAKEN") + ")"));
        QVERIFY(summary.contains(QString("long.txt \u2192 lo.txt (") + SaveText("FSP_NAME_SHORTENED") + ")"));
        QCOMPARE(FailureLines(outcome), QString("links/fast: ") + SaveText("FSP_LINK_NOT_SAVED"));
        QVERIFY(!outcome.complete());
    }

    // Links made anew are no files: the summary counts them on a line of their own.
    void linksMadeHaveTheirCount() {
        SaveOutcome outcome;
        QVERIFY(!SummaryText(outcome).contains(CountText("FSP_LINKS_MADE", 0)));
        outcome.linksMade = 3;
        QVERIFY(SummaryText(outcome).contains(QLatin1Char('\n') + CountText("FSP_LINKS_MADE", 3)));
        QVERIFY(outcome.complete());
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<FolderDialogTest>(argc, argv); }
#include "folder_dialog_test.moc"
