// nalo --list against the window: the listing of each committed JFS volume holds exactly
// the rows the window's list shows, the bodyfile makes a mactime timeline of the removed
// files, and File > Export list... writes the rows left after the filter and the hiding.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <map>
#include <set>
#include <sstream>

#include "command_table.h"
#include "file_list.h"
#include "file_list_model.h"
#include "file_list_proxy.h"
#include "fixtures.h"
#include "icon_set.h"
#include "list_export.h"
#include "list_export_action.h"
#include "main_window.h"
#include "path_volume.h"
#include "window_test_support.h"
#include "scan_worker.h"
#include "services.h"
#include "record_texts.h"
#include "run_program.h"
#include "suite_version.h"
#include "volume_helpers.h"

using namespace nalo;
using nlohmann::json;

namespace {

// Starts the built program as a process of its own and gives back its exit code and its output.
// Nothing set up in this process, such as the window's filter or sorting, can reach that listing,
// which is why the tests can hold the two against each other.
testing_support::ProgramResult RunNalo(const std::vector<std::string>& arguments) {
    // Names reach the listing in the locale's code page, as they reach this process's window.
    return testing_support::RunProgram(NALO_BINARY, arguments, "", {"LC_ALL=C.UTF-8"});
}

// "YYYY-MM-DDTHH:MM:SS" back into the list's moment; null gives the packed zero.
DateTime FromIso(const json& value) {
    // The check for null has to come first, since reading a null value as a string makes the JSON
    // library throw.
    if (value.is_null()) return DateTimeFromPacked(0, 0);
    unsigned year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    std::sscanf(value.get<std::string>().c_str(), "%u-%u-%uT%u:%u:%u", &year, &month, &day, &hours, &minutes, &seconds);
    return DateTime{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month), static_cast<std::uint16_t>(year),
                    static_cast<std::uint8_t>(hours), static_cast<std::uint8_t>(minutes),
                    static_cast<std::uint8_t>(seconds), 0};
}

// The packed date of a moment: its seconds in steps of two.
DateTime Packed(DateTime value) {
    // Clearing the lowest bit rounds down to an even number: 59 becomes 58, and 58 stays 58.
    value.seconds = static_cast<std::uint8_t>(value.seconds & ~1u);
    return value;
}

// A newline at the very end adds no empty last line, and an empty text gives an empty vector, so a
// caller must check before it takes the front.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string and no error, so
// the callers' comparisons are what notice it.
std::string ReadFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Builds a record without any volume. Only the last write time is set, and its seconds are even,
// so the two-second steps of packed dates cannot alter it. The texts are filled in last, after the
// fields have their values.
FileRecord Synthetic(std::uint64_t inode, std::uint64_t size, bool noData) {
    FileRecord record;
    record.inode = inode;
    record.fileName = "file" + std::to_string(inode) + ".txt";
    record.size = size;
    record.noData = noData;
    record.lastWrite = DateTime{1, 3, 2003, 1, 2, 4, 0};
    FillRecordTexts(record);
    return record;
}

}  // namespace

// QtTest runs each private slot as a test of its own, with init before it and cleanup after it. A
// slot whose name ends in _data is no test: it gives the rows for its namesake, which then runs
// once for each row and reads the row with QFETCH.
class ListCommandTest : public QObject {
    Q_OBJECT

private:
    // Declared before the window, which is built with a reference to it: members are destroyed in
    // reverse order, so the icons outlive the window even without cleanup.
    std::unique_ptr<IconSet> icons_;
    std::unique_ptr<MainWindow> window_;

    // The list belongs to the window, so this reference is good only between init and cleanup.
    FileList& list() { return window_->fileList(); }
    // Goes through the proxy, so a row number means the row as shown, after filter and sorting,
    // and not the place of the record in the model.
    QString cell(int row, int column, const QModelIndex& parent = QModelIndex()) {
        return list().proxy()->data(list().proxy()->index(row, column, parent)).toString();
    }
    // Opens the folders depth first. The wait comes before the recursion because a folder's rows
    // appear only when its read has ended; without it the row count below could still be zero and
    // the subtree would be passed over.
    void expandAll(const QModelIndex& parent) {
        for (int row = 0; row < list().proxy()->rowCount(parent); ++row) {
            QModelIndex child = list().proxy()->index(row, 0, parent);
            if (!list().proxy()->record(child)->isDirectory()) continue;
            list().view()->expand(child);
            list().waitForFolderReads();
            expandAll(child);
        }
    }
    // Walks the loaded rows, each folder before its contents, and writes every row as its inode, a
    // space and its path. A folder's path ends in a slash and becomes the prefix of its children:
    // l1 with inode 7 under deep/ gives "7 deep/l1/". Folders not yet loaded add nothing, so
    // expandAll has to run first.
    void collectPaths(const QModelIndex& parent, const std::string& prefix, std::vector<std::string>& paths) {
        for (int row = 0; row < list().proxy()->rowCount(parent); ++row) {
            QModelIndex child = list().proxy()->index(row, 0, parent);
            const FileRecord* record = list().proxy()->record(child);
            std::string path = prefix + record->fileName + (record->isDirectory() ? "/" : "");
            paths.push_back(std::to_string(record->inode) + " " + path);
            collectPaths(child, path, paths);
        }
    }

private slots:
    void init() {
        // The stored settings are cleared before the window is built, so that nothing kept by an
        // earlier test can change how it starts.
        QSettings(QStringLiteral("Nalo"), QStringLiteral("Nalo")).clear();
        icons_ = std::make_unique<IconSet>();
        window_ = std::make_unique<MainWindow>(*icons_);
        // QFAIL returns from the lambda and not from the test: the test is marked as failed, but
        // its slot runs on to its next check.
        list().setErrorReporter([](std::uint32_t code) { QFAIL(qPrintable(QString::number(code, 16))); });
        list().setCompletionPause(0);
    }
    void cleanup() {
        // The window goes first because it was built on a reference to the icons.
        window_.reset();
        icons_.reset();
    }

    // A whole-disk image: without --partition the partitions and their options, with it
    // each partition lists as the volume image it was copied from.
    void wholeDiskListsEachPartitionByItsNumber() {
        std::string disk = fixtures::ImagePath("disk-mbr.img");
        testing_support::ProgramResult bare = RunNalo({"--list", disk});
        // Exit code 2 stands for a command line that needs changing, here because no partition was
        // chosen; the output then has to show the choices.
        QCOMPARE(bare.exitCode, 2);
        for (const char* line : {"whole disk", "--partition 1   JFS", "--partition 5   other", "--partition 6   NTFS"})
            QVERIFY2(bare.out.find(line) != std::string::npos, bare.out.c_str());
        // Each pair is a partition number and the image that partition was copied from.
        const std::pair<const char*, const char*> copies[] = {{"1", "jfs-legacy.img"}, {"6", "ntfs-4096.img"}};
        for (const auto& [number, source] : copies) {
            testing_support::ProgramResult part = RunNalo({"--list", "--format=json", "--partition", number, disk});
            testing_support::ProgramResult whole = RunNalo({"--list", "--format=json", fixtures::ImagePath(source)});
            QCOMPARE(part.exitCode, 0);
            // The whole output is compared as text, so the order of the files and every field must
            // agree, not just the number of files.
            QCOMPARE(part.out, whole.out);
        }
        testing_support::ProgramResult fat = RunNalo({"--list", "--partition=5", disk});
        // Partition 5 exists but is of another kind, so this is exit code 1, a volume that cannot
        // be listed, and not 2. The number is joined with "=" here and given as a separate
        // argument above; both forms must work.
        QCOMPARE(fat.exitCode, 1);
        QVERIFY2(fat.out.find("holds neither JFS nor NTFS") != std::string::npos, fat.out.c_str());
    }

    // The window opens partition N of a whole disk as the command line chooses it, and
    // lists what the volume image the partition was copied from lists.
    void theWindowOpensAPartitionOfAWholeDisk() {
        const std::string disk = fixtures::ImagePath("disk-mbr.img");
        PartitionEntry entry;
        // The call fills in the entry, which the next line hands to the window together with the
        // path of the whole disk.
        QCOMPARE(tessel::ChoosePathVolume(disk, 1, entry).code, 0u);
        QVERIFY(list().OpenVolume({disk, entry, false}));
        list().waitForScanEnd();
        QCOMPARE(list().volumeName(), disk);
        testing_support::ProgramResult whole = RunNalo({"--list", "--format=json", fixtures::ImagePath("jfs-legacy.img")});
        QCOMPARE(static_cast<std::size_t>(list().proxy()->rowCount()), json::parse(whole.out).size());
    }

    // The rows tell the exit codes apart: 0 for an answered question such as the version or the
    // help, 1 for a volume that cannot be opened, 2 for arguments that make no sense.
    void oddCommandLines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // The two literals are joined by the compiler, so the version macro has to be a string
        // literal.
        QTest::newRow("version") << QStringList{"--version"} << 0 << QString("nalo " NALO_SUITE_VERSION);
        QTest::newRow("help") << QStringList{"-h"} << 0 << QString("--partition N");
        QTest::newRow("unknown") << QStringList{"--list", "--bogus", "v.img"} << 2 << QString("nalo: unknown option --bogus");
        QTest::newRow("no volume") << QStringList{"--list"} << 2 << QString("nalo: --list needs a volume");
        // The "--" ends the options, so a name that starts with a dash is taken as a path. The
        // program must get as far as trying to open it, hence 1 and not 2.
        QTest::newRow("missing file") << QStringList{"--list", "--", "-missing.img"} << 1 << QString("nalo: cannot open -missing.img");
        QTest::newRow("bad number") << QStringList{"--list", "--partition", "x", "v.img"} << 2 << QString("--partition needs a partition number");
    }
    void oddCommandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        std::vector<std::string> line;
        for (const QString& argument : arguments) line.push_back(argument.toStdString());
        testing_support::ProgramResult run = RunNalo(line);
        QCOMPARE(run.exitCode, exitCode);
        // A part of the output is enough, so the program may print more around the message; on a
        // mismatch the whole output is shown.
        QVERIFY2(run.out.find(says.toStdString()) != std::string::npos, run.out.c_str());
    }

    void jsonListsWhatTheWindowLists_data() {
        QTest::addColumn<QString>("image");
        // rfind with position 0 can match only at the start, so this is a test of the prefix. It
        // takes the JFS images and, of the NTFS ones, those whose names begin with ntfs-shapes-.
        for (const std::string& image : fixtures::CommittedImages())
            if (image.rfind("jfs-", 0) == 0 || image.rfind("ntfs-shapes-", 0) == 0)
                QTest::newRow(image.c_str()) << QString::fromStdString(image);
    }
    void jsonListsWhatTheWindowLists() {
        QFETCH(QString, image);
        std::string path = fixtures::ImagePath(image.toStdString());
        testing_support::ProgramResult run = RunNalo({"--list", "--format=json", path});
        QCOMPARE(run.exitCode, 0);
        json listed = json::parse(run.out);

        QVERIFY(list().OpenVolume({path, std::nullopt, false}));
        list().waitForScanEnd();
        int rows = list().proxy()->rowCount();
        // An empty window against an empty listing would agree and prove nothing, so at least one
        // row is required.
        QVERIFY(rows > 0);
        // QCOMPARE leaves the test on a mismatch, so in the loop below each row number is a valid
        // index into the listing.
        QCOMPARE(listed.size(), static_cast<std::size_t>(rows));
        // Row N of the window is held against element N of the listing, so the two must also agree
        // in their order.
        for (int row = 0; row < rows; ++row) {
            const json& file = listed[static_cast<std::size_t>(row)];
            const FileRecord* record = list().proxy()->record(list().proxy()->index(row, 0));
            QCOMPARE(cell(row, kColumnInode), QString::number(file["inode"].get<std::uint64_t>()));
            QCOMPARE(cell(row, kColumnFileName), QString::fromStdString(file["name"].get<std::string>()));
            QCOMPARE(cell(row, kColumnType), QString::fromStdString(file["type"].get<std::string>()));
            QCOMPARE(cell(row, kColumnSize), QString::fromStdString(SizeText(file["size"].get<std::uint64_t>())));
            // The line above compares the size as the cell words it; this one compares the exact
            // number of bytes with the record.
            QCOMPARE(file["size"].get<std::uint64_t>(), record->size);
            // The listing has the volume's moments; the window their packed two-second dates.
            QCOMPARE(cell(row, kColumnLastWrite), QString::fromStdString(DateTimeText(Packed(FromIso(file["last_write"])))));
            QCOMPARE(cell(row, kColumnLastAccess), QString::fromStdString(DateTimeText(Packed(FromIso(file["last_access"])))));
            QCOMPARE(cell(row, kColumnCreation), QString::fromStdString(DateTimeText(Packed(FromIso(file["creation"])))));
            // The cells above show two-second steps only. This check goes past them to the
            // record's precise time, so a listing with rounded seconds would fail here. It also
            // needs a last write time in every file, as null cannot be read as a string.
            QCOMPARE(file["last_write"].get<std::string>(), IsoTime(PreciseTime(*record, RecordTime::Write)));
            QCOMPARE(cell(row, kColumnFlags), QString::fromStdString(file["attributes"].get<std::string>()));
            QCOMPARE(cell(row, kColumnEaSize), QString::number(file["ea_size"].get<std::uint32_t>()));
            QCOMPARE(file["recoverable"].get<bool>(), !record->noData);
            QCOMPARE(cell(row, kColumnRecoverable),
                     QString::fromStdString(RecoverableText(file["recoverable_percent"].get<std::uint32_t>())));
            // A file without a known original folder is null in the listing and an empty cell in
            // the window.
            QCOMPARE(cell(row, kColumnOriginalFolder),
                     file["original_folder"].is_null() ? QString() : QString::fromStdString(file["original_folder"]));
        }
    }

    // The share of every removed file, in every format, as the volume's maker worked it out.
    void listGivesEveryRemovedFileItsShare_data() {
        QTest::addColumn<QString>("image");
        QTest::newRow("512") << "ntfs-shapes-512.img";
        QTest::newRow("4096") << "ntfs-shapes-4096.img";
    }
    void listGivesEveryRemovedFileItsShare() {
        QFETCH(QString, image);
        const fixtures::Manifest& manifest = fixtures::LoadManifest(image.toStdString());
        std::string path = fixtures::ImagePath(image.toStdString());
        testing_support::ProgramResult run = RunNalo({"--list", "--format=json", path});
        QCOMPARE(run.exitCode, 0);
        std::map<std::uint64_t, std::uint32_t> listed;
        for (const json& file : json::parse(run.out)) listed[file["inode"]] = file["recoverable_percent"];
        testing_support::ProgramResult csv = RunNalo({"--list", "--format=csv", path});
        testing_support::ProgramResult body = RunNalo({"--list", "--format=body", path});
        std::size_t partial = 0;
        // The shares are read from the manifest's raw JSON, whose entries stand in the same order
        // as the parsed ones, so one index serves both.
        const auto& raw = manifest.raw.at("entries");
        for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
            const fixtures::Entry& entry = manifest.entries[i];
            if (!entry.deleted || entry.type != "file") continue;
            const std::uint64_t clusters = raw[i]["recoverable"]["clusters"], intact = raw[i]["recoverable"]["intact"];
            // The equal case is taken first: it gives 100 and also covers a file with no clusters,
            // which would otherwise divide by zero. The rest is rounded down, so 2 of 3 clusters
            // give 66 and 999 of 1000 give 99: a file that lacks even one cluster never counts as
            // 100.
            const std::uint32_t percent = intact == clusters ? 100u : static_cast<std::uint32_t>(intact * 100 / clusters);
            // The presence is checked before the map is read, because operator[] would add a
            // missing inode with a share of 0.
            QVERIFY2(listed.count(entry.inode), entry.path.c_str());
            QCOMPARE(listed[entry.inode], percent);
            const std::string name = entry.name();
            // Files that are wholly there end here; the CSV and bodyfile checks below are for
            // shares under 100.
            if (percent == 100) continue;
            ++partial;
            QVERIFY2(csv.out.find(std::to_string(entry.inode) + "," + name) != std::string::npos, name.c_str());
            // A partly recoverable file still has "yes" in its recoverable column, followed by its
            // share, as in ",yes,66,".
            QVERIFY2(csv.out.find(",yes," + std::to_string(percent) + ",") != std::string::npos, name.c_str());
            QVERIFY2(body.out.find(name + " (deleted, " + std::to_string(percent) + " % recoverable)") != std::string::npos,
                     name.c_str());
        }
        // Makes sure that the image really held files with a share under 100, as otherwise the
        // checks after the continue would never have run.
        QVERIFY(partial >= 2);
    }

    // --deep lists what the window's deep scan shows: more than the plain scan, the
    // removed folders' files named with their folders.
    void deepListGivesTheRemovedFoldersFiles() {
        const std::string path = fixtures::ImagePath("jfs-folders.img");
        testing_support::ProgramResult plain = RunNalo({"--list", "--format=json", path});
        testing_support::ProgramResult deep = RunNalo({"--list", "--deep", "--format=json", path});
        QCOMPARE(deep.exitCode, 0);
        json listed = json::parse(deep.out);
        // The margin of 200 demands a deep scan that finds far more than the plain one, not just a
        // file or two.
        QVERIFY(listed.size() > json::parse(plain.out).size() + 200);
        std::size_t wide = 0;
        for (const json& file : listed)
            if (!file["original_folder"].is_null() && file["original_folder"] == "/gone-wide") ++wide;
        // Nine tenths in whole numbers: at least 288 of the 320 files must be named with their
        // folder.
        QVERIFY2(wide * 10 >= 320 * 9, std::to_string(wide).c_str());  // of its 320 files

        // The last two flags choose the mode: the first is the recovery tree, the second the deep
        // scan, the window's match for --deep.
        QVERIFY(list().OpenVolume({path, std::nullopt, false, true}));
        list().waitForScanEnd();
        QCOMPARE(static_cast<std::size_t>(list().proxy()->rowCount()), listed.size());
    }

    // The deep scan's progress: the free-space pass up to half, the listing after it, never
    // going back, ending at a hundred.
    void deepScanProgressRisesInTwoHalves() {
        testing_support::OpenVolume volume;
        QCOMPARE(volume.open(fixtures::ImagePath("jfs-folders.img")), 0u);
        ScanWorker worker;
        worker.setCompletionPause(0);
        worker.prepare(volume.get(), nullptr, kDeepScanMode);
        std::vector<int> shown;
        // The first counts the progress values shown before any record arrived, the second the
        // records so far. Together they find the point where the free-space pass ends and the
        // listing begins.
        std::size_t beforeFirstBatch = 0, found = 0;
        connect(&worker, &ScanWorker::progress, [&](int percent, quint32) { shown.push_back(percent); });
        connect(&worker, &ScanWorker::recordsWaiting, [&] {
            // The count is taken only while no record has been found, so later batches leave it
            // alone.
            if (found == 0) beforeFirstBatch = shown.size();
            for (const std::vector<FileRecord>& batch : worker.takeFound()) found += batch.size();
        });
        // The worker runs on this thread, and the lambdas are connected without a context object,
        // so they are called directly within run. The vectors therefore need no lock and are
        // complete when it returns.
        worker.run();
        QVERIFY(found > 300);
        // This also protects the loop below: the count is unsigned, and 0 - 1 would wrap to a huge
        // bound.
        QVERIFY(beforeFirstBatch >= 1);
        // Equal neighbours pass, so a percentage may be repeated; any step back fails.
        QVERIFY(std::is_sorted(shown.begin(), shown.end()));
        // The last value before the first batch is left out, as it may already belong to the
        // listing's half. With 5 values shown before the batch, the first 4 must be at most 50.
        for (std::size_t i = 0; i < beforeFirstBatch - 1; ++i) QVERIFY(shown[i] <= 50);
        QCOMPARE(shown.back(), 100);
    }

    void recoveryListHoldsTheWholeTree_data() {
        QTest::addColumn<QString>("image");
        QTest::newRow("jfs") << "jfs-legacy.img";
        QTest::newRow("ntfs") << "ntfs-512.img";
    }
    void recoveryListHoldsTheWholeTree() {
        QFETCH(QString, image);
        std::string path = fixtures::ImagePath(image.toStdString());
        testing_support::ProgramResult run = RunNalo({"--list", "--recovery", "--format=json", path});
        QCOMPARE(run.exitCode, 0);
        std::vector<std::string> listed;
        // The same form that collectPaths builds, inode, space and path, so that the two vectors
        // can be compared directly.
        for (const json& file : json::parse(run.out))
            listed.push_back(std::to_string(file["inode"].get<std::uint64_t>()) + " " + file["name"].get<std::string>());

        // The third field set to true opens the volume as the recovery tree, the window's match
        // for --recovery.
        QVERIFY(list().OpenVolume({path, std::nullopt, true}));
        list().waitForFolderReads();
        QModelIndex root = list().proxy()->index(0, 0);
        // All folders are opened before the rows are collected, because collectPaths sees only
        // what is loaded. Both begin below the root row, so the root itself is not among the
        // paths.
        expandAll(root);
        std::vector<std::string> shown;
        collectPaths(root, std::string(), shown);
        QVERIFY(shown.size() > 10);
        // Vectors and not sets are compared: the order has to agree too, and an entry listed twice
        // would show.
        QCOMPARE(listed, shown);
    }

    // Far from UTC the timeline still tells the volume's moments; each removed file stands
    // under its folder, born no later than its last write, its removal the status change.
    // The timeline of the deleted files of each NTFS volume is The Sleuth Kit's: every
    // file both list has the same moments in each column (m, a, c, b) and the same mode.
    // fls also lists deleted folders and its orphan entries, which the scan does not.
    void bodyfileTimelineOfNtfsIsTheSleuthKits_data() {
        QTest::addColumn<QString>("image");
        QTest::addColumn<int>("shared");  // files and folders both list
        // The numbers are exact. Files missing from either side would lower the count of shared
        // ones and fail the test, although the loop itself passes them over.
        QTest::newRow("ntfs-512") << "ntfs-512.img" << 8;
        QTest::newRow("ntfs-4096") << "ntfs-4096.img" << 8;
        QTest::newRow("ntfs-deleted") << "ntfs-deleted.img" << 61;
    }
    void bodyfileTimelineOfNtfsIsTheSleuthKits() {
        QFETCH(QString, image);
        QFETCH(int, shared);
        const std::string path = fixtures::ImagePath(image.toStdString());
        struct Timeline {
            std::map<std::string, std::set<std::string>> moments;  // inode: "date,macb,inode's mode"
            std::map<std::string, std::string> modes;              // inode: the whole mode, where it is in its folder
        };
        // Pipes a bodyfile into mactime and sorts the lines by inode. Both programs' output takes
        // this same path, so a difference can only stem from the bodyfiles. In mactime, -d asks
        // for comma-separated lines and -z UTC for times in UTC.
        auto timeline = [](const std::string& body) {
            testing_support::ProgramResult run =
                testing_support::RunProgram("/bin/sh", {"-c", body + " | mactime -b - -d -z UTC"});
            Timeline result;
            for (const std::string& line : Lines(run.out)) {
                std::vector<std::string> fields;
                std::istringstream in(line);
                for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
                // Lines without the eight columns are dropped, and so are those fls adds for the
                // times in the $FILE_NAME attribute.
                if (fields.size() < 8 || fields[7].find("($FILE_NAME)") != std::string::npos) continue;
                // fls writes an NTFS address as inode-type-id, so "64-128-1" becomes "64". Without
                // a dash find gives npos, and substr then keeps the whole text.
                const std::string inode = fields[6].substr(0, fields[6].find('-'));
                // The first character of the mode is the type taken from the name, which can
                // differ for an orphan, so it is cut off here. A set is used because the order of
                // lines with the same moment does not matter.
                result.moments[inode].insert(fields[0] + ',' + fields[2] + ',' + fields[3].substr(1));
                // An orphan's listed name is not its folder entry; its name letter says nothing.
                if (fields[7].find("/$OrphanFiles/") == std::string::npos) result.modes[inode] = fields[3];
            }
            return result;
        };
        Timeline ours = timeline("'" NALO_BINARY "' --list --format=body '" + path + "'");
        // For fls, -r goes into the folders, -m / writes bodyfile lines with paths from the root,
        // and -d keeps to deleted entries.
        Timeline theirs = timeline("fls -r -m / -d '" + path + "'");
        int compared = 0;
        for (const auto& [inode, moments] : ours.moments) {
            if (!theirs.moments.contains(inode)) continue;
            QCOMPARE(moments, theirs.moments[inode]);
            // The whole mode, name letter included, is compared only where the other side has the
            // file outside its orphan folder.
            if (theirs.modes.contains(inode)) QCOMPARE(ours.modes[inode], theirs.modes[inode]);
            ++compared;
        }
        QCOMPARE(compared, shared);
    }

    void bodyfileGivesATimelineOfTheRemovedFiles() {
        const std::string image = "jfs-os2.img";
        // The TZ setting stands before the first command of the pipe and so holds for that one
        // alone, while mactime is told UTC. A time that the listing took through the local zone
        // would come out four or five hours off.
        std::string command = "TZ=EST5EDT,M3.2.0,M11.1.0 '" NALO_BINARY "' --list --format=body '" +
                              fixtures::ImagePath(image) + "' | mactime -b - -d -z UTC";
        testing_support::ProgramResult run = testing_support::RunProgram("/bin/sh", {"-c", command});
        // The shell gives the status of the last command in a pipe, so this speaks for mactime;
        // the listing itself is judged by its lines below.
        QCOMPARE(run.exitCode, 0);
        std::vector<std::string> timeline = Lines(run.out);
        QVERIFY(!timeline.empty());
        QCOMPARE(timeline.front(), std::string("Date,Size,Type,Mode,UID,GID,Meta,File Name"));
        // The moment of a line in seconds, -1 when the line has none of that letter.
        auto moment = [&](const std::string& path, char letter, std::uint32_t inode) -> std::int64_t {
            for (const std::string& line : timeline) {
                std::vector<std::string> fields;
                std::istringstream in(line);
                for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
                // The number of fields is tested first because the later conditions read fields 2
                // and 6. The name column is in quotes, so a quote followed by the path matches
                // only a name that begins with that folder.
                if (fields.size() < 8 || fields[2].find(letter) == std::string::npos ||
                    fields[6] != std::to_string(inode) || line.find("\"" + path) == std::string::npos ||
                    line.find(" (deleted)") == std::string::npos)
                    continue;
                std::tm utc{};
                if (strptime(fields[0].c_str(), "%a %b %d %Y %H:%M:%S", &utc) == nullptr) return -1;
                // timegm reads the fields as UTC; mktime would take them as local time and shift
                // the result on a machine in another zone.
                return timegm(&utc);
            }
            return -1;
        };
        int removed = 0;
        for (const fixtures::Entry& entry : fixtures::LoadManifest(image).entries) {
            // Live files and folders are passed over, and so are empty files, unless they have
            // extended attributes, which leave something to recover.
            if (!entry.deleted || entry.type != "file" || (entry.size == 0 && entry.xattrs.empty())) continue;
            ++removed;
            // The inode's own seconds, not the packed two-second dates.
            std::string folder = entry.path.substr(0, entry.path.rfind('/') + 1);
            // The folder keeps its last slash: "/doomed/large.bin" gives "/doomed/". Times are
            // compared exactly, so a single second lost to rounding fails.
            QCOMPARE(moment(folder, 'm', entry.inode), entry.mtime);
            QCOMPARE(moment(folder, 'a', entry.inode), entry.atime);
            std::int64_t born = moment(folder, 'b', entry.inode);
            // The lower bound also turns down -1, which stands for a line that was not found.
            QVERIFY2(born > 0 && born <= entry.mtime, entry.path.c_str());
            // The manifest's time is only a lower bound here, as the removal itself can move the
            // status change to a later moment.
            QVERIFY2(moment(folder, 'c', entry.inode) >= entry.ctime, entry.path.c_str());
        }
        QVERIFY(removed > 3);
    }

    void mistakesAreTold_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no volume") << QStringList{"--list"} << 2 << "--list needs a volume";
        QTest::newRow("format") << QStringList{"--list", "--format=xml", "v.img"} << 2 << "unknown format xml";
        QTest::newRow("missing") << QStringList{"--list", "/nonexistent/v.img"} << 1 << "cannot open /nonexistent/v.img";
        // The path exists and can be opened as a file but holds no volume; the user gets the same
        // message as for a missing file.
        QTest::newRow("not a volume") << QStringList{"--list", "/dev/null"} << 1 << "cannot open /dev/null";
        QTest::newRow("help") << QStringList{"--list", "--help"} << 0 << "--format=FORMAT";
    }
    void mistakesAreTold() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        std::vector<std::string> line;
        for (const QString& argument : arguments) line.push_back(argument.toStdString());
        testing_support::ProgramResult run = RunNalo(line);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.out.find(message.toStdString()) != std::string::npos, run.out.c_str());
    }

    // script(1) gives the program a terminal; the listing itself goes elsewhere.
    void progressOnlyOnATerminal_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("last");
        QTest::newRow("scan") << "" << "scanning 100%";
        QTest::newRow("tree") << "--recovery" << "entries read";
    }
    void progressOnlyOnATerminal() {
        QFETCH(QString, mode);
        QFETCH(QString, last);
        QTemporaryDir scratch;
        std::string listing = scratch.filePath(QStringLiteral("list.csv")).toStdString();
        // Only the standard output goes to the file, inside the quoted command, so the standard
        // error stays on the terminal that script provides. Progress must therefore appear in the
        // captured output and not in the listing.
        std::string command = "'" NALO_BINARY "' --list " + mode.toStdString() + " '" +
                              fixtures::ImagePath("jfs-os2.img") + "' >'" + listing + "'";
        // For script, -q drops its own start and end lines, -e passes on the exit code of the
        // command, which the next check relies on, and -c names the command. The typescript goes
        // to /dev/null.
        testing_support::ProgramResult run =
            testing_support::RunProgram("/usr/bin/script", {"-qec", command, "/dev/null"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.find(last.toStdString()) != std::string::npos, run.out.c_str());
        std::string written = ReadFile(QString::fromStdString(listing));
        // No format was named, so this also holds the default to CSV with its heading at the very
        // start of the file.
        QVERIFY(written.rfind("inode,name,", 0) == 0);
        QVERIFY(written.find("nalo:") == std::string::npos);
    }

    void exportWritesWhatTheListShows() {
        QVERIFY(window_->menuBar()->actions()[0]->menu()->actions().contains(window_->commands().action(kExportList)));
        std::vector<FileRecord> records;
        // 7919 leaves 2 when divided by 13, so the sizes run 0, 2000, 4000 up to 12000, then 1000,
        // 3000 up to 9000: all different and not in order, which gives the sorting something to
        // do. Records 0, 4 and 8 have no data.
        for (std::uint64_t i = 0; i < 12; ++i) records.push_back(Synthetic(100 + i, (i * 7919) % 13 * 1000, i % 4 == 0));
        list().model()->appendRecords(std::move(records));
        // This flips the present state, so it hides only because init started the window from
        // cleared settings.
        list().ToggleHideUnrecoverable();
        list().filterData().sizeMode = FilterData::kBetweenSizes;
        list().filterData().sizeFromBytes = 2000;
        list().filterData().sizeToBytes = 11000;
        // Writing to the filter's fields alone does not refresh the rows; this call puts the
        // limits to work. Seven of the twelve records are left: 2000, 4000, 5000, 6000, 7000, 9000
        // and 10000 bytes.
        list().applyFilter();
        list().SortBy(SortKey::Size);

        std::vector<std::string> expected{
            "inode,name,type,size,last_write,last_access,creation,attributes,ea_size,recoverable,recoverable_percent,"
            "original_folder"};
        // The expected lines are taken from the proxy row by row, so the export has to follow the
        // sorted order as well as the filter.
        for (int row = 0; row < list().proxy()->rowCount(); ++row) {
            const FileRecord* record = list().proxy()->record(list().proxy()->index(row, 0));
            QVERIFY(!record->noData && record->size >= 2000 && record->size <= 11000);
            // The empty places are the columns Synthetic leaves unset: type, last access, creation
            // and original folder. The commas must still be there to keep the columns in step.
            expected.push_back(std::to_string(record->inode) + "," + record->fileName + ",," + std::to_string(record->size) +
                               ",2003-03-01T01:02:04,,,----,0,yes,100,");
        }
        // One of the lines is the heading, so this asks for at least three files and fewer than
        // all twelve: the filter must have taken some and left some.
        QVERIFY(expected.size() > 3 && expected.size() < 13);
        QTemporaryDir scratch;
        QString target = scratch.filePath(QStringLiteral("list.csv"));
        QString error;
        QVERIFY(ExportShownList(list(), target, error));
        QCOMPARE(Lines(ReadFile(target)), expected);

        // The folder "missing" was never made, so the target cannot be written: the export has to
        // return false and give a reason.
        QVERIFY(!ExportShownList(list(), scratch.filePath(QStringLiteral("missing/list.csv")), error));
        QVERIFY(!error.isEmpty());
    }

    void exportOfTheTreeHoldsItsLoadedPart() {
        // Opened as the recovery tree and then left alone: no folder is expanded here, so only
        // what opening the volume loads can be exported.
        QVERIFY(list().OpenVolume({fixtures::ImagePath("jfs-legacy.img"), std::nullopt, true}));
        list().waitForFolderReads();
        std::vector<ListedFile> shown = ShownFiles(list());
        auto has = [&shown](const std::string& name) {
            return std::any_of(shown.begin(), shown.end(), [&](const ListedFile& file) { return file.name == name; });
        };
        // Loading runs ahead of what is expanded: the contents of deep/ are there although nobody
        // opened it.
        QVERIFY(has("deep/") && has("deep/l1/"));
        QVERIFY(!has("deep/l1/l2/"));  // not loaded until deep/ is expanded
    }
};

// The class declares Q_OBJECT in a .cpp file, so its moc output is included at the end, where the
// class is fully defined; without it the slots and signals would not link.
int main(int argc, char** argv) { return windowtest::RunApplicationTest<ListCommandTest>(argc, argv); }

#include "list_command_test.moc"
