// The drive selection, folder selection and save progress dialogs offscreen, on the
// committed volumes and disk images.
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QMessageBox>
#include <QtTest>
#include <clocale>
#include <filesystem>
#include <fstream>

#include "file_list.h"
#include "file_list_model.h"
#include "fixtures.h"
#include "icon_set.h"
#include "command_connections.h"
#include "command_ids.h"
#include "command_table.h"
#include "main_window.h"
#include "viewer_commands.h"
#include "services.h"
#include "progress_dialog.h"
#include "save_texts.h"
#include "saved_tree.h"
#include "save_selection.h"
#include "select_drive_dialog.h"
#include "select_folder_dialog.h"
#include "tessel.h"
#include "test_support.h"
#include "volume_helpers.h"
#include "window_test_support.h"

namespace fs = std::filesystem;
using namespace nalo;
using windowtest::Picture;

namespace {

using nalo_testing::DigestOf;
using nalo_testing::ItemOf;

// Answers the questions of a save from a script and runs the real progress dialog.
class ScriptedUi : public DialogSaveUi {
public:
    ScriptedUi() : DialogSaveUi(nullptr) {}
    std::vector<std::string> destinations;  // given in turn to the file and folder questions
    std::vector<bool> answers;              // given in turn to the Yes/No questions
    // Each Yes/No question in the order asked, including those answered by default.
    QStringList questions;
    std::vector<std::uint32_t> errors;
    QString summary, failures;
    int saves = 0;

    // Keeps the name offered for the test to check; a later question overwrites an earlier one.
    std::optional<std::string> askSaveFile(const std::string& suggested) override {
        suggestedName = suggested;
        return next();
    }
    // A null pointer means that the question came without the offer to recreate folders. That is
    // noted for each question before the scripted answer is written, and the answer goes only
    // through a non-null pointer.
    std::optional<std::string> askFolder(bool* recreate) override {
        offeredFolders.push_back(recreate != nullptr);
        if (recreate != nullptr) *recreate = recreateFolders;
        return next();
    }
    bool recreateFolders = false;     // the answer to the offer to recreate the original folders
    std::vector<bool> offeredFolders;  // whether each folder question made the offer
    // Once the answers run out each further question gets No, so a test that scripts none declines
    // whatever it is asked. The text is recorded first, so an unexpected question still shows up
    // in the list.
    bool askYesNo(const QString& text) override {
        questions << text;
        if (answers.empty()) return false;
        bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    // Counts the save and hands it to the real implementation. A count of 0 therefore shows that
    // the command ended at its questions, before any copying.
    SaveOutcome runSave(VolumeContext* volume, const std::string& destination, const std::vector<SaveItem>& items,
                        bool recovery) override {
        ++saves;
        return DialogSaveUi::runSave(volume, destination, items, recovery);
    }
    void showError(std::uint32_t code) override { errors.push_back(code); }
    // Stores both texts instead of opening a message box, which would wait for a click. A test
    // that wants to see the box builds it from these strings.
    void showSummary(const QString& text, const QString& lines, bool) override {
        summary = text;
        failures = lines;
    }
    std::string suggestedName;

private:
    // Takes the destinations from the front, one for each question, whether for a file or a
    // folder. An empty list gives nullopt, the answer of a user who cancels.
    std::optional<std::string> next() {
        if (destinations.empty()) return std::nullopt;
        std::string destination = destinations.front();
        destinations.erase(destinations.begin());
        return destination;
    }
};

// Reads of a volume that take a millisecond each, so that a save lasts long enough to be
// aborted in its middle; undone at the end of the scope.
ReadSectorsFn unslowedRead = nullptr;
// Has the signature of a volume's read function, so it can stand in its place. It changes neither
// arguments nor result, only the time taken.
std::uint32_t SlowRead(VolumeContext* volume, std::uint64_t offset, std::uint32_t length, void* buffer,
                       std::uint32_t reserved) {
    usleep(1000);
    return unslowedRead(volume, offset, length, buffer, reserved);
}
// Swaps the volume's read function for SlowRead while the object lives. The original is kept in
// one global, so only one such object may exist at a time: a second would store SlowRead as the
// original, and each read would then call itself without end.
struct SlowReads {
    explicit SlowReads(VolumeContext* volume) : volume(volume) {
        unslowedRead = volume->readSectors;
        volume->readSectors = SlowRead;
    }
    // Writes through the stored pointer, so the volume must outlive this object.
    ~SlowReads() { volume->readSectors = unslowedRead; }
    VolumeContext* volume;
};

}  // namespace

// Drives the real dialogs with clicks and runs saves through SaveSelection, mostly with a
// ScriptedUi for the questions, then compares the written files with the digests in the image's
// manifest. The icons and services are set up once for the class; the scratch folder is made new
// before each test and each data row, and removed after it.
class SaveDialogsTest : public QObject {
    Q_OBJECT

private:
    fs::path scratch;
    std::unique_ptr<IconSet> icons;

    // A failed QCOMPARE returns from this helper only: the test counts as failed, but its caller
    // goes on.
    void openJfs(testing_support::OpenVolume& volume) {
        QCOMPARE(volume.open(fixtures::ImagePath("jfs-indexed.img")), 0u);
    }

private slots:
    void initTestCase() {
        // QApplication, built earlier in main, takes the locale from the environment on Unix.
        // Setting it here, after that, makes file names and texts UTF-8 whatever the caller's
        // environment says.
        std::setlocale(LC_ALL, "C.UTF-8");
        // The default texts; NALO_TEST_LANG pictures the dialogs in another language.
        const char* language = std::getenv("NALO_TEST_LANG");
        // Set ahead of InitializeServices, so the services start with this language. The final 1
        // replaces a LANG already present, which keeps the texts independent of the machine.
        setenv("LANG", language ? language : "C", 1);
        InitializeServices();
        icons = std::make_unique<IconSet>();
        TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    }
    // The process id keeps test runs going on at the same time out of each other's folder. The
    // removal comes first because a run that broke off may have left a folder of the same name.
    void init() {
        scratch = fs::temp_directory_path() / ("nalo-dialogs-" + std::to_string(getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void cleanup() { fs::remove_all(scratch); }

    // One dialog is used throughout: its physical list is checked, then OK is pressed twice with
    // different partitions and modes, and each choice is opened in one main window. The window
    // thus also has to change from one volume to another.
    void driveDialogListsThePartitionsOfTheDiskImagesAndOpensThemInBothModes() {
        // The two image paths are joined with a colon and listed in that order, as the texts below
        // show.
        testing_support::ScopedEnv disks("NALO_DISKS", fixtures::ImagePath("disk-mbr.img") + ":" +
                                                           fixtures::ImagePath("disk-gpt.img"));
        SelectDriveDialog dialog(nullptr);
        Picture(&dialog, "drive-dialog-logical");
        QVERIFY(dialog.choiceButton(SelectDriveDialog::kLogical)->isChecked());
        QVERIFY(dialog.choiceButton(SelectDriveDialog::kUndeleteMode)->isChecked());
        dialog.choiceButton(SelectDriveDialog::kPhysical)->click();
        // The macro runs the event loop while it waits, so what the worker sends to this thread
        // can arrive; a plain sleep would block it.
        QTRY_VERIFY(!dialog.readingPartitions());  // read on a worker thread
        QStringList texts;
        for (int i = 0; i < dialog.driveList()->count(); ++i) texts << dialog.driveList()->itemText(i);
        const QString mbr = QString::fromStdString(fixtures::ImagePath("disk-mbr.img"));
        const QString gpt = QString::fromStdString(fixtures::ImagePath("disk-gpt.img"));
        // The numbers are those of the partition table and may have gaps: the MBR image goes from
        // 1 to 6. A volume label is shown only where there is one.
        QCOMPARE(texts, QStringList({mbr + " partition 1 (JFS, 32 MiB)", mbr + " partition 6 (NTFS, 24 MiB, \"NALO4096\")",
                                     gpt + " partition 1 (JFS, 32 MiB)", gpt + " partition 2 (NTFS, 24 MiB, \"NALO4096\")"}));
        Picture(&dialog, "drive-dialog-physical");

        MainWindow window(*icons);
        // QFAIL inside the lambda marks the test as failed but returns from the lambda only, so
        // the steps after it still run.
        window.fileList().setErrorReporter([](std::uint32_t code) { QFAIL(qPrintable(QString::number(code, 16))); });
        for (bool recovery : {false, true}) {
            // Index 2 is the JFS partition of the GPT image, opened first for undelete; index 1 is
            // the NTFS partition of the MBR image, opened second for recovery. The expected file
            // system names follow from this.
            dialog.driveList()->setCurrentIndex(recovery ? 1 : 2);
            dialog.choiceButton(recovery ? SelectDriveDialog::kRecoveryMode : SelectDriveDialog::kUndeleteMode)->click();
            dialog.okButton()->click();
            QVERIFY(dialog.choice().has_value());
            // Refers to the choice held by the dialog, so it is fetched again after each OK.
            const VolumeChoice& choice = *dialog.choice();
            QVERIFY(choice.partition.has_value());
            QCOMPARE(choice.recovery, recovery);
            QCOMPARE(QString(choice.partition->fileSystemName), recovery ? QString("NTFS") : QString("JFS"));
            QVERIFY(window.fileList().OpenVolume(choice));
            window.fileList().waitForScanEnd();
            // The scan has ended, but work queued for this thread is delivered only by the event
            // loop, and the row count is read right after.
            QCoreApplication::processEvents();
            QVERIFY(window.fileList().model()->rowCount() > 0);
            QCOMPARE(window.fileList().undeleteMode(), !recovery);
        }
        // Back to the volumes: the list is read again.
        dialog.choiceButton(SelectDriveDialog::kLogical)->click();
        // At least one entry is there on a machine without volumes too, since "image file..." ends
        // this list.
        QVERIFY(dialog.driveList()->count() >= 1);
    }

    // An empty card reader before the disks: its code is shown, the disks after it listed.
    void driveDialogListsTheDisksAfterOneThatCannotBeOpened() {
        // The first path does not exist and stands for the drive that cannot be opened; the GPT
        // image follows it to show that listing goes on.
        testing_support::ScopedEnv disks("NALO_DISKS", "/nonexistent/card-reader.img:" + fixtures::ImagePath("disk-gpt.img"));
        SelectDriveDialog dialog(nullptr);
        std::vector<std::uint32_t> errors;
        dialog.setErrorReporter([&](std::uint32_t code) { errors.push_back(code); });
        dialog.choiceButton(SelectDriveDialog::kPhysical)->click();
        QTRY_VERIFY(!dialog.readingPartitions());  // read on a worker thread
        // Comparing the whole list also proves that the failure was reported once, not again for
        // the disk that opened.
        QCOMPARE(errors, std::vector<std::uint32_t>{2u});
        QCOMPARE(dialog.driveList()->count(), 2);
        QVERIFY(dialog.driveList()->itemText(1).endsWith(" partition 2 (NTFS, 24 MiB, \"NALO4096\")"));
    }

    // Offers a plain text file first and a real image second. The refused file must leave the
    // dialog usable, so the second choice works without reopening it.
    void anImageFileChosenThroughTheListOpensToo() {
        SelectDriveDialog dialog(nullptr);
        std::vector<std::uint32_t> errors;
        dialog.setErrorReporter([&](std::uint32_t code) { errors.push_back(code); });
        QComboBox* list = dialog.driveList();
        QString image = QString::fromStdString(fixtures::ImagePath("ntfs-512.img"));
        QString notAVolume = QString::fromStdString((scratch / "plain.txt").string());
        std::ofstream(scratch / "plain.txt") << "not a volume";
        for (const QString& offered : {notAVolume, image}) {
            dialog.setImageChooser([offered] { return offered; });
            // Worked out anew in each turn, so it names the last entry even if the turn before
            // changed the list.
            int last = list->count() - 1;  // "image file..." ends the list
            list->setCurrentIndex(last);
            // Qt sends activated only when a user picks an entry, not on setCurrentIndex, so the
            // test has to send it itself.
            emit list->activated(last);
        }
        // Two files were offered and one code reported, so the text file was refused and the image
        // was not.
        QCOMPARE(errors, std::vector<std::uint32_t>{26u});
        QCOMPARE(list->currentData(Qt::UserRole).toString(), image);
        dialog.choiceButton(SelectDriveDialog::kRecoveryMode)->click();
        dialog.okButton()->click();
        QVERIFY(dialog.choice().has_value());
        QCOMPARE(QString::fromStdString(dialog.choice()->path), image);
        // The image holds a volume without a partition table, so the path alone describes it.
        QVERIFY(!dialog.choice()->partition.has_value());

        MainWindow window(*icons);
        QVERIFY(window.fileList().OpenVolume(*dialog.choice()));
        QVERIFY(window.fileList().model()->rowCount() > 0);
    }

    // The deep scan chosen in the dialog lists the files of the removed folders with
    // their folders, and a save that recreates the original folders rebuilds the tree.
    void deepScanBringsBackARemovedFolderTree() {
        SelectDriveDialog dialog(nullptr);
        const std::string path = fixtures::ImagePath("jfs-folders.img");
        dialog.setImageChooser([&] { return QString::fromStdString(path); });
        QComboBox* list = dialog.driveList();
        list->setCurrentIndex(list->count() - 1);
        emit list->activated(list->count() - 1);
        dialog.choiceButton(SelectDriveDialog::kDeepMode)->click();
        // A key without a translation would appear as the key itself, which is what this
        // comparison rules out.
        QVERIFY2(dialog.choiceButton(SelectDriveDialog::kDeepMode)->text() != QLatin1String("SDD_DEEP_MODE"), "translated");
        Picture(&dialog, "drive-dialog-deep-scan");
        dialog.okButton()->click();
        QVERIFY(dialog.choice().has_value());
        // The deep scan is a variant of the undelete mode: deep is set while recovery stays false.
        QVERIFY(dialog.choice()->deep);
        QVERIFY(!dialog.choice()->recovery);

        MainWindow window(*icons);
        QVERIFY(window.fileList().OpenVolume(*dialog.choice()));
        window.fileList().waitForScanEnd();
        const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-folders.img");
        std::vector<SaveItem> nested;
        const FileListModel* model = window.fileList().model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const FileRecord* record = model->record(model->index(row, 0));
            // rfind with position 0 can match only at the start, so this is a prefix test:
            // "/gone-nested/mid" passes, "/other/gone-nested" does not.
            if (record->originalFolder.rfind("/gone-nested", 0) == 0) nested.push_back(ItemOfRecord(*record));
        }
        QVERIFY(nested.size() >= 3);  // at least mid/m1.txt, mid/inner/i1.txt and i2.bin
        // The files the deep scan found are read through the volume it scanned.
        ScriptedUi ui;
        ui.destinations = {scratch.string()};
        ui.recreateFolders = true;
        // Passes as soon as a save took place, even with failures in it; the loop below checks the
        // files one by one.
        QVERIFY(SaveSelection(SaveSource{window.fileList().volume(), "", PartitionEntry{}, false, nested}, ui));
        for (const SaveItem& item : nested) {
            const std::string file = item.originalFolder + "/" + item.name;
            // The leading slash has to go: joining scratch with an absolute path would drop
            // scratch and give the absolute path alone. With it cut off, "/gone-nested/mid/m1.txt"
            // ends up below scratch.
            const fs::path saved = scratch / file.substr(1);
            QVERIFY2(fs::is_regular_file(saved), file.c_str());
            // Leaves the test if the manifest lacks the file, so the digest below is not read
            // through a null pointer.
            QVERIFY2(manifest.find(file) != nullptr, file.c_str());
            std::ifstream in(saved, std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as the
            // declaration of a function.
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            QCOMPARE(testing_support::Sha256Hex(bytes), *manifest.find(file)->sha256);
        }
        QVERIFY(fs::is_regular_file(scratch / "gone-nested/mid/inner/i2.bin"));
    }

    void folderDialogSelectsExpandsAndCreatesFolders() {
        fs::create_directories(scratch / "Data" / "Old" / "deeper");
        fs::create_directories(scratch / "Other");
        // A mount table with "/" alone makes the tree the same on each machine, whatever is
        // mounted there.
        std::vector<MountedFileSystem> root{{"/", "/dev/root", "ext4", false}};
        const std::string start = (scratch / "Data" / "Old").string();
        // Three spellings of one folder: exact, with a trailing slash, and in the wrong case. All
        // must put the cursor on Old, and the folder returned is the spelling on disk without the
        // slash.
        for (const std::string& asked : {start, start + "/", (scratch / "data" / "old").string()}) {
            SelectFolderDialog dialog(nullptr, asked, &root);
            QTreeWidgetItem* current = dialog.tree()->currentItem();
            QVERIFY(current != nullptr);
            QCOMPARE(current->text(0), QString("Old"));
            QVERIFY(current->parent()->isExpanded());
            // The one child is "deeper", present although Old itself was not expanded by the test.
            QCOMPARE(current->childCount(), 1);  // read one level ahead
            QVERIFY(dialog.TakeCursoredFolder());
            QCOMPARE(dialog.folder(), start);
        }
        SelectFolderDialog dialog(nullptr, start, &root);
        Picture(&dialog, "folder-dialog");
        QStringList warnings;
        dialog.setWarning([&](const QString& text) { warnings << text; });
        // Replaces the name dialog, which would otherwise wait for input; each press of the create
        // button now asks for "fresh".
        dialog.setNameAsker([](const std::string&) { return std::string("fresh"); });
        dialog.createButton()->click();
        QVERIFY(fs::is_directory(scratch / "Data" / "Old" / "fresh"));
        QCOMPARE(dialog.tree()->currentItem()->text(0), QString("fresh"));
        // Old now holds "deeper" and "fresh".
        QCOMPARE(dialog.tree()->currentItem()->parent()->childCount(), 2);
        // The cursor moved to the new folder, so this press creates fresh/fresh and no name
        // clashes.
        dialog.createButton()->click();  // "fresh" again, below "fresh": fine
        // Puts the cursor back on Old, where "fresh" does exist; without this step the next call
        // would look inside a deeper folder.
        dialog.SelectPath(start);
        QVERIFY(!dialog.CreateFolder("fresh"));  // exists
        QVERIFY(!dialog.CreateFolder("a/b"));
        // Two refusals, two warnings: the list also shows that both successful creations above
        // gave none.
        QCOMPARE(warnings, QStringList({SaveText("MM_CANT_CREATE_FOLDER"), SaveText("MM_CANT_CREATE_FOLDER")}));
        dialog.okButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.folder(), start);

        NewFolderDialog ask(nullptr, start);
        Picture(&ask, "new-folder-dialog");
        QCOMPARE(ask.nameField()->maxLength(), 255);
    }

    // Of the six lines, proc and tmpfs are dropped and the repeated "/" counts once, which leaves
    // three. "/" moves to the front although /tmp is listed before it. The nfs4 line stays
    // although its mount point is /proc, so the type decides and not the path.
    void mountsTableGivesRealFileSystemsRootFirst() {
        std::vector<MountedFileSystem> found = RealFileSystems(
            "proc /proc proc rw 0 0\n/dev/sdb1 /tmp ext4 rw 0 0\n/dev/sda1 / ext4 rw 0 0\n"
            "tmpfs /dev/shm tmpfs rw 0 0\nserver:/x /proc nfs4 rw 0 0\n/dev/sda1 / ext4 rw 0 0\n");
        QCOMPARE(found.size(), std::size_t(3));
        QCOMPARE(QString::fromStdString(found[0].mountPoint), QString("/"));
        QCOMPARE(QString::fromStdString(found[1].mountPoint), QString("/tmp"));
        QVERIFY(found[2].remote);
        // "/" is followed by three blanks and "/tmp" by one. Without a label the parentheses are
        // left out too.
        QCOMPARE(QString::fromStdString(DriveDescription(found[0], "")), QString("/   EXT4"));
        QCOMPARE(QString::fromStdString(DriveDescription(found[1], "Backup")), QString("/tmp EXT4 (Backup)"));
    }

    // Four saves from one source, each with its own ScriptedUi, so questions and counts start from
    // nothing every time. The target file lives on between the blocks, which is why the second one
    // is asked about it again.
    void aSaveAsksAboutAnExistingFileAndTheVolumesOwnDrive() {
        testing_support::OpenVolume volume;
        openJfs(volume);
        const fixtures::Entry& small = *fixtures::LoadManifest("jfs-indexed.img").find("/doomed/small.txt");
        struct stat here {};
        QCOMPARE(stat(scratch.c_str(), &here), 0);
        fs::path device = scratch / "device";
        // Makes a block device node with the device number of the file system that holds scratch,
        // so the source drive and the destination count as the same drive. Creating such a node
        // needs privileges, hence the skip where it is refused.
        if (mknod(device.c_str(), S_IFBLK | 0600, here.st_dev) != 0) QSKIP("no mknod here");

        SaveSource source{volume.get(), device.string(), PartitionEntry{}, false, {ItemOf(small)}};
        fs::path target = scratch / "kept.txt";
        std::ofstream(target) << "mine";
        {
            ScriptedUi ui;  // the file exists: No ends the command
            ui.destinations = {target.string()};
            ui.answers = {false};
            // One question only: No to the existing file returns nullopt before the drive is asked
            // about.
            QVERIFY(!SaveSelection(source, ui));
            QCOMPARE(ui.suggestedName, std::string("small.txt"));
            QCOMPARE(ui.questions.size(), 1);
            QVERIFY(ui.questions[0].contains(QString::fromStdString(target.string())));
            QCOMPARE(ui.saves, 0);
        }
        {
            ScriptedUi ui;  // same drive: Yes asks again, No saves
            ui.destinations = {(scratch / "first.txt").string(), target.string()};
            // In turn: first.txt is on the same drive, and Yes goes back to the file question;
            // target exists, and Yes overwrites it; target is on the same drive too, and No goes
            // ahead with the save.
            ui.answers = {true, true, false};
            std::optional<SaveOutcome> outcome = SaveSelection(source, ui);
            QVERIFY(outcome && outcome->complete());
            QCOMPARE(ui.questions.size(), 3);
            QCOMPARE(ui.questions[0], SaveText("MM_SAME_DRIVE"));
            QCOMPARE(ui.questions[1], AlreadyExistsText(QString::fromStdString(target.string())));
            // The file held "mine" before, so a matching digest proves that it was replaced.
            QCOMPARE(DigestOf(target), *small.sha256);
            QVERIFY(!fs::exists(scratch / "first.txt"));
        }
        {
            ScriptedUi ui;  // several files: the folder gets the same question
            SaveSource several = source;
            // The same file twice forces a name clash within one batch, settled below by "small
            // (1).txt".
            several.selection = {ItemOf(small), ItemOf(small)};
            ui.destinations = {scratch.string(), scratch.string()};
            // Yes leads to a second folder question, which uses up the second destination; No then
            // saves there.
            ui.answers = {true, false};
            std::optional<SaveOutcome> outcome = SaveSelection(several, ui);
            QVERIFY(outcome && outcome->complete());
            QCOMPARE(ui.questions, QStringList({SaveText("MM_SAME_DRIVE"), SaveText("MM_SAME_DRIVE")}));
            // Both files go through a single runSave, not one for each file.
            QCOMPARE(ui.saves, 1);
            QCOMPARE(DigestOf(scratch / "small.txt"), *small.sha256);
            QCOMPARE(DigestOf(scratch / "small (1).txt"), *small.sha256);
        }
        {
            ScriptedUi ui;  // an image is never on the same drive
            // Changes the shared source itself, which is possible only because no later block uses
            // it.
            source.drive = fixtures::ImagePath("jfs-indexed.img");
            ui.destinations = {(scratch / "image.txt").string()};
            QVERIFY(SaveSelection(source, ui));
            QVERIFY(ui.questions.isEmpty());
            QCOMPARE(DigestOf(scratch / "image.txt"), *small.sha256);
        }
    }

    // Files another file took part of: one question for all of them; yes saves them in
    // part under a .partial name and the summary lists each with its share, no refuses them.
    void partlyTakenFilesAreAskedAboutOnceAndListedWithTheirShare() {
        testing_support::OpenVolume volume;
        QCOMPARE(volume.open(fixtures::ImagePath("ntfs-shapes-4096.img")), 0u);
        const fixtures::Manifest& manifest = fixtures::LoadManifest("ntfs-shapes-4096.img");
        std::vector<SaveItem> taken;
        for (const char* path : {"/part/plain.bin", "/part/sparse.bin"}) {
            SaveItem item = ItemOf(*manifest.find(path));
            // Asks the volume for the share still recoverable instead of writing numbers into the
            // test; the summary checks below use the same values.
            RecoverableShare share{};
            QCOMPARE(JFSQueryRecoverable(volume.get(), item.inode, 0, &share), 0u);
            // At 0 or 100 percent a file would not be a partial one, and the rest of the test
            // would prove nothing.
            QVERIFY(share.percent > 0 && share.percent < 100);
            item.recoverable = share.percent;
            taken.push_back(item);
        }
        SaveItem whole = ItemOf(*manifest.find("/gone/a.txt"));
        // The whole file stands between the two partial ones, so it also shows that they do not
        // affect a neighbour in the batch.
        SaveSource source{volume.get(), std::string(), PartitionEntry{}, false, {taken[0], whole, taken[1]}};
        {
            ScriptedUi ui;
            ui.destinations = {scratch.string()};
            // A single answer: a second question would get No by default and also break the
            // comparison of the question list.
            ui.answers = {true};
            std::optional<SaveOutcome> outcome = SaveSelection(source, ui);
            QVERIFY(outcome && outcome->complete());
            QCOMPARE(ui.questions, QStringList({SaveText("MM_SAVE_PARTIAL")}));
            // Files saved in part count as saved, so all three do.
            QCOMPARE(outcome->saved, 3u);
            QVERIFY(fs::exists(scratch / "plain.partial.bin"));
            QVERIFY(fs::exists(scratch / "sparse.partial.bin"));
            QCOMPARE(DigestOf(scratch / "a.txt"), *manifest.find("/gone/a.txt")->sha256);
            QVERIFY(ui.summary.contains(SaveText("FSP_PARTIAL")));
            // arg replaces %1 only; the lone percent sign stays as the unit.
            QVERIFY(ui.summary.contains(QStringLiteral("plain.partial.bin: %1 %").arg(taken[0].recoverable)));
            QVERIFY(ui.summary.contains(QStringLiteral("sparse.partial.bin: %1 %").arg(taken[1].recoverable)));
        }
        // Empties the folder, so that a.txt is not saved under another name because of the first
        // round.
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        {
            ScriptedUi ui;
            ui.destinations = {scratch.string()};
            ui.answers = {false};
            // No refuses the two partial files but does not cancel the command: a.txt is still
            // saved and an outcome comes back.
            std::optional<SaveOutcome> outcome = SaveSelection(source, ui);
            QVERIFY(outcome);
            QCOMPARE(outcome->saved, 1u);
            QCOMPARE(outcome->failures.size(), std::size_t{2});
            for (const SaveFailure& failure : outcome->failures) QCOMPARE(failure.code, JTE_FILE_OVERWRITTEN);
            QVERIFY(!ui.summary.contains(SaveText("FSP_PARTIAL")));
        }
        {
            ScriptedUi ui;  // one file: the name offered says partial, the summary its share
            SaveSource single = source;
            single.selection = {taken[0]};
            // A name chosen by the user is taken as it is, without .partial added; the suggestion
            // alone carries that.
            const fs::path target = scratch / "chosen.bin";
            ui.destinations = {target.string()};
            ui.answers = {true};
            std::optional<SaveOutcome> outcome = SaveSelection(single, ui);
            QVERIFY(outcome && outcome->complete());
            QCOMPARE(ui.suggestedName, std::string("plain.partial.bin"));
            // find returns a pointer into manifest.entries, so subtracting the start of that array
            // gives the entry's index. The same index is used in the raw JSON for a field read
            // from there, which requires both arrays to have the same order.
            QCOMPARE(DigestOf(target), manifest.raw.at("entries")[static_cast<std::size_t>(
                                           manifest.find("/part/plain.bin") - manifest.entries.data())]
                                           .at("partial_sha256")
                                           .get<std::string>());
            QVERIFY(ui.summary.contains(QStringLiteral("chosen.bin: %1 %").arg(taken[0].recoverable)));
        }
    }

    void aBatchEndsWithASummaryOfWhatFailed() {
        testing_support::OpenVolume volume;
        openJfs(volume);
        const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-indexed.img");
        SaveItem small = ItemOf(*manifest.find("/doomed/small.txt"));
        // An inode number the image does not have; its lookup fails with JTE_INODE_NOT_FOUND,
        // checked below.
        SaveItem missing{4000000, "lost.bin", 10, false, {}, {}};
        // The failing item is in the middle, so the third one shows that the batch goes on after a
        // failure.
        SaveSource source{volume.get(), "", PartitionEntry{}, false, {small, missing, small}};
        ScriptedUi ui;
        ui.destinations = {scratch.string()};
        std::optional<SaveOutcome> outcome = SaveSelection(source, ui);
        QVERIFY(outcome);
        // The second small.txt found its name taken: the summary says what it was saved as.
        QCOMPARE(ui.summary, SummaryLine(2, 3) + "\n" + SaveText("FSP_RENAMED") + "\nsmall.txt \u2192 small (1).txt (" +
                                 SaveText("FSP_NAME_TAKEN") + ")");
        QVERIFY(ui.failures.startsWith("lost.bin: "));
        // No line break means exactly one failure is listed.
        QVERIFY(!ui.failures.contains('\n'));
        QVERIFY(fs::exists(scratch / "small.txt") && fs::exists(scratch / "small (1).txt"));
        // ScriptedUi opened no box, so it is built here from the two texts it kept.
        std::unique_ptr<QMessageBox> box = SummaryBox(nullptr, ui.summary, ui.failures, false);
        QVERIFY(box->informativeText().contains("lost.bin: " + CodeText(JTE_INODE_NOT_FOUND)));
        Picture(box.get(), "summary-box");
    }

    // The offer to recreate the original folders comes with a save of several files
    // whose folders are known, and only then; unanswered, the files go side by side.
    void severalFilesGoIntoTheirOriginalFoldersOnlyWhenAsked() {
        testing_support::OpenVolume volume;
        openJfs(volume);
        const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-indexed.img");
        // Gives an item the folder part of its manifest path: "/doomed/small.txt" gets "/doomed".
        // For "/ea" the part before the last slash is empty and becomes "/".
        auto placed = [&](const char* path) {
            SaveItem item = ItemOf(*manifest.find(path));
            const std::string folder = std::string(path).substr(0, std::string(path).rfind('/'));
            item.originalFolder = folder.empty() ? "/" : folder;
            return item;
        };
        const std::vector<SaveItem> files{placed("/doomed/small.txt"), placed("/doomed/tree/one.txt")};
        struct Case {
            const char* name;
            std::vector<SaveItem> selection;
            bool answer;
            bool offered;
            std::vector<const char*> written;
        };
        // Without a folder for any of the selected files there is nothing to recreate, and the
        // offer must not appear.
        SaveItem unplaced = files[1];
        unplaced.originalFolder.clear();
        // The last two cases answer yes to an offer that is not made, so their files must still be
        // written flat. In "one tree" a single directory is saved, and its contents go straight
        // into the chosen folder.
        const Case cases[] = {
            {"asked", files, true, true, {"doomed/small.txt", "doomed/tree/one.txt"}},
            {"left unchecked", files, false, true, {"small.txt", "one.txt"}},
            {"no folder known", {ItemOf(*manifest.find("/doomed/small.txt")), unplaced}, true, false,
             {"small.txt", "one.txt"}},
            {"one tree", {placed("/ea")}, true, false, {"inline.txt", "extent.txt"}},
        };
        for (const Case& c : cases) {
            // A folder for each case: the same file names come up again, and a shared one would
            // lead to renamed files.
            const fs::path into = scratch / c.name;
            fs::create_directories(into);
            ScriptedUi ui;
            ui.destinations = {into.string()};
            ui.recreateFolders = c.answer;
            SaveSource source{volume.get(), "", PartitionEntry{}, false, c.selection};
            QVERIFY2(SaveSelection(source, ui), c.name);
            // The one-element list also checks that the folder was asked for exactly once.
            QCOMPARE(ui.offeredFolders, std::vector<bool>{c.offered});
            for (const char* written : c.written) QVERIFY2(fs::is_regular_file(into / written), written);
        }

        SelectFolderDialog dialog(nullptr, scratch.string());
        // isHidden tells whether the box itself was hidden. isVisible would be false in any case,
        // as the dialog is not shown.
        QVERIFY(dialog.recreateFoldersBox()->isHidden());
        QVERIFY(!dialog.recreateFolders());
        dialog.recreateFoldersBox()->setChecked(true);
        QVERIFY2(!dialog.recreateFolders(), "a hidden option is not taken");
        // The box was ticked while hidden, so the offer has to clear it: the check for "offered
        // unchecked" would fail otherwise.
        dialog.offerRecreateFolders();
        QVERIFY(!dialog.recreateFoldersBox()->isHidden());
        QVERIFY2(!dialog.recreateFolders(), "offered unchecked");
        dialog.recreateFoldersBox()->click();
        QVERIFY(dialog.recreateFolders());
        QVERIFY2(dialog.recreateFoldersBox()->text() != QLatin1String("SFD_RECREATE_FOLDERS"), "translated");
        Picture(&dialog, "folder-dialog-recreate-folders");
    }

    // Names the two images, so the test runs once on JFS and once on NTFS with the same expected
    // counts.
    void progressDialogSavesDirectoriesAsTreesAndItsBarsEndAtAHundred_data() {
        QTest::addColumn<QString>("image");
        QTest::newRow("jfs") << "jfs-indexed.img";
        QTest::newRow("ntfs") << "ntfs-4096.img";
    }
    // Directories chosen together in the recovery tree: each comes back as a tree (an
    // empty one too) with the manifest's bytes and times.
    void progressDialogSavesDirectoriesAsTreesAndItsBarsEndAtAHundred() {
        QFETCH(QString, image);
        testing_support::OpenVolume volume;
        QCOMPARE(volume.open(fixtures::ImagePath(image.toStdString())), 0u);
        const fixtures::Manifest& manifest = fixtures::LoadManifest(image.toStdString());
        const std::vector<std::string> chosen{"/deep", "/doomed", "/sizes"};
        std::vector<SaveItem> items;
        for (const std::string& path : chosen) items.push_back(ItemOf(*manifest.find(path)));
        ProgressDialog dialog(nullptr, volume.get(), scratch.string(), items, true);
        QList<QPair<int, int>> bars;
        connect(&dialog, &ProgressDialog::barsChanged, this, [&](int file, int total) {
            bars << qMakePair(file, total);
            // Taken at the first report only, while the save is still under way.
            if (bars.size() == 1) Picture(&dialog, "progress-dialog");
        });
        // Runs its own event loop until the dialog closes, so the outcome is read only after this.
        dialog.exec();
        QVERIFY(dialog.outcome().complete());
        QCOMPARE(dialog.outcome().saved, 7u);  // the leaf of /deep and the six of /sizes
        std::size_t checked = 0;
        // Compares what was written with the manifest, limited to the chosen directories, and
        // counts the entries it looked at. The fixed count of 16 below keeps a comparison that
        // visited nothing from passing.
        std::vector<std::string> differences = nalo_testing::TreeDifferences(manifest, "/", scratch, checked, chosen);
        // front() is read only when the list has an entry, as it must not be called on an empty
        // vector.
        QVERIFY2(differences.empty(), differences.empty() ? "" : differences.front().c_str());
        QCOMPARE(checked, std::size_t(16));
        // Of several directories each gets a folder of its own name, even one that comes back with
        // nothing in it.
        QVERIFY(fs::is_empty(scratch / "doomed"));
        QVERIFY(!bars.isEmpty());
        QCOMPARE(bars.last(), qMakePair(100, 100));
        QCOMPARE(dialog.totalBar()->value(), 100);
        // Each report but the last must stay below 100 in total, so a full bar cannot appear
        // before the end.
        for (qsizetype i = 0; i + 1 < bars.size(); ++i) QVERIFY(bars[i].second < 100);
    }

    // Two rows, since an abort before the dialog runs and one during the copying have different
    // results to check.
    void abortKeepsTheFinishedFilesAndStartsNoFurtherOne_data() {
        QTest::addColumn<bool>("beforeTheStart");
        QTest::newRow("before the start") << true;
        QTest::newRow("in the middle of a tree") << false;
    }
    // Abort pressed before the save began writes nothing; pressed in the middle of a
    // tree, the finished files stay whole and no file after the one being copied is
    // started. The total bar never shows 100.
    void abortKeepsTheFinishedFilesAndStartsNoFurtherOne() {
        QFETCH(bool, beforeTheStart);
        testing_support::OpenVolume volume;
        openJfs(volume);
        const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-indexed.img");
        ProgressDialog dialog(nullptr, volume.get(), scratch.string(), {ItemOf(*manifest.find("/wide"))}, true);
        QList<int> totals;
        bool pressed = false;
        connect(&dialog, &ProgressDialog::barsChanged, this, [&](int, int total) {
            totals << total;
            // Waits for the first progress above 0, so the abort comes after some work was done,
            // and presses once only.
            if (total == 0 || pressed) return;
            // Set before the click, so a barsChanged sent while the click is handled does not
            // press again.
            pressed = true;
            dialog.abortButton()->click();
            Picture(&dialog, "progress-dialog-aborted");
        });
        if (beforeTheStart) dialog.abortButton()->click();
        // Declared after the volume, so it is destroyed first and can still put the original read
        // function back.
        SlowReads slow(volume.get());
        dialog.exec();
        const SaveOutcome& outcome = dialog.outcome();
        QVERIFY(outcome.aborted);
        QVERIFY(!totals.contains(100));
        if (beforeTheStart) {
            QCOMPARE(outcome.attempted, 0u);
            QVERIFY(fs::is_empty(scratch));
        } else {
            QVERIFY(outcome.saved > 0);
            // Fewer files attempted than planned proves that the abort came in the middle and not
            // after the last file.
            QVERIFY(outcome.attempted < outcome.planned);
        }
        const std::string incomplete = kIncompleteSuffix;
        std::uint32_t whole = 0, kept = 0;
        for (const fs::directory_entry& written : fs::directory_iterator(scratch)) {
            std::string name = written.path().filename().string();
            // A file cut off by the abort is marked by this suffix in its name. It is only
            // counted, because its bytes cannot match the manifest.
            if (name.find(incomplete) != std::string::npos) {
                ++kept;
                continue;
            }
            ++whole;
            // A single directory was chosen, so its files lie directly in scratch and the name is
            // enough to find them under /wide.
            QCOMPARE(DigestOf(written.path()), *manifest.find("/wide/" + name)->sha256);
        }
        QCOMPARE(whole, outcome.saved);
        // An attempted file need not leave anything behind, hence no equality: with 5 attempted
        // and 4 saved, whole plus kept may be 4 or 5.
        QVERIFY(whole + kept <= outcome.attempted);
    }

    // Commands 101 and 103 of the main window: the drive dialog opens an image in
    // recovery mode, a folder of its tree is saved through the folder, progress and
    // summary dialogs.
    void theWindowsCommandsRunTheDialogs() {
        // The other tests call SaveSelection and the dialogs directly; here the window's own
        // actions start them, so their connections are tested as well.
        MainWindow window(*icons);
        ViewerCommands viewers(window);
        ConnectCommands(window, viewers);
        window.show();
        const std::string image = fixtures::ImagePath("ntfs-4096.img");
        QStringList seen;
        QTimer driver;
        // Triggering a command blocks until its dialogs close, so they are operated from this
        // timer, which goes on firing in their event loops.
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // Each dialog class is handled once, at its first appearance. A second dialog of a
            // class already seen would stay open and hold up the test.
            if (!modal || seen.contains(modal->metaObject()->className())) return;
            // Noted before the dialog is operated, and for each kind of dialog: one without a
            // branch below, such as the progress dialog, is recorded and left to finish by itself.
            seen << modal->metaObject()->className();
            if (auto* drive = qobject_cast<SelectDriveDialog*>(modal)) {
                drive->setImageChooser([&] { return QString::fromStdString(image); });
                drive->choiceButton(SelectDriveDialog::kRecoveryMode)->click();
                // The entry is only made current here, without an activated signal; the check of
                // volumeName below shows that the image was opened all the same.
                drive->driveList()->setCurrentIndex(drive->driveList()->count() - 1);  // "image file..."
                drive->okButton()->click();
            } else if (auto* folder = qobject_cast<SelectFolderDialog*>(modal)) {
                folder->SelectPath(scratch.string());
                Picture(folder, "folder-dialog-in-window");
                folder->okButton()->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                Picture(box, "summary-in-window");
                // Keeps the text of the summary beside the class names, for the check of
                // SummaryLine(1, 1) at the end.
                seen << box->text();
                box->accept();
            }
        });
        driver.start(20);
        // Returns only after the drive dialog was answered by the timer.
        window.commands().action(kStartScanning)->trigger();
        // The rows below the root are searched next, so the folders must have been read by then.
        window.fileList().waitForFolderReads();
        QVERIFY(seen.contains("nalo::SelectDriveDialog"));
        QVERIFY(!window.fileList().undeleteMode());
        QCOMPARE(window.fileList().volumeName(), image);

        QTreeView* view = window.fileList().view();
        QModelIndex root = view->model()->index(0, 0);
        QModelIndex deep;
        // Searched by name, so the test does not rest on the order of the rows.
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            if (view->model()->index(row, 0, root).data().toString() == "deep") deep = view->model()->index(row, 0, root);
        // Selecting an invalid index would select nothing, and the command would stay disabled for
        // the wrong reason.
        QVERIFY(deep.isValid());
        view->selectionModel()->select(deep, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(window.commands().enabled(kUndelete));
        window.commands().action(kUndelete)->trigger();
        driver.stop();
        QVERIFY(seen.contains("nalo::SelectFolderDialog"));
        QVERIFY(seen.contains(SummaryLine(1, 1)));
        // The one chosen directory is saved without a folder of its own: the path starts at l1,
        // not at deep.
        QCOMPARE(DigestOf(scratch / "l1/l2/l3/l4/l5/l6/leaf.txt"),
                 *fixtures::LoadManifest("ntfs-4096.img").find("/deep/l1/l2/l3/l4/l5/l6/leaf.txt")->sha256);
    }
};

// A profile of its own: the dialogs keep the user's last choices in it, never in the
// profile of whoever runs the tests.
int main(int argc, char** argv) {
    // Declared first and so destroyed last: the folder is removed only after the test object and
    // the application are gone.
    QTemporaryDir profile;
    // Set before QApplication is built, so nothing can look up the profile's place under the old
    // values.
    qputenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", profile.path().toLocal8Bit());
    QApplication application(argc, argv);
    // Built after the application and destroyed before it, so the icons it holds are released
    // while the application still exists.
    SaveDialogsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "save_dialogs_test.moc"
