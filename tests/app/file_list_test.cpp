// The deleted-file list and the main window, offscreen, on the committed volumes through
// the real library: scans, stops, failed opens, order, hiding, column switches, the
// enabling rules, and the recovery tree of JFS and NTFS.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <clocale>
#include <map>
#include <set>

#include "command_connections.h"
#include "command_table.h"
#include "date_time.h"
#include "ea_list.h"
#include "file_list.h"
#include "file_list_model.h"
#include "file_list_proxy.h"
#include "fixtures.h"
#include "controls.h"
#include "profile.h"
#include "icon_set.h"
#include "main_window.h"
#include "viewer_commands.h"
#include "window_test_support.h"
#include "qt_text.h"
#include "services.h"
#include "app_texts.h"
#include "record_order.h"
#include "record_texts.h"
#include "volume_helpers.h"

using namespace nalo;

namespace {

// The data of a value of the form type, 16-bit length, data.
std::vector<std::uint8_t> LengthLed(const std::vector<std::uint8_t>& value) {
    // A value needs its four leading bytes. Returning here also keeps the size() - 4 below from
    // wrapping round to a huge unsigned number.
    if (value.size() < 4) return {};
    // The length stands low byte first and is capped by the bytes really present. Bytes 0x05 0x01
    // mean 5 + 256 = 261, but in a value of 10 bytes only the 6 after the header are taken.
    std::size_t length = std::min<std::size_t>(value[2] | value[3] << 8, value.size() - 4);
    return std::vector<std::uint8_t>(value.begin() + 4, value.begin() + 4 + static_cast<std::ptrdiff_t>(length));
}

// The text of an ASCII-typed value as the kernel stores it in the os2 namespace.
std::string AsciiValue(const std::vector<std::uint8_t>& value) {
    const std::vector<std::uint8_t> data = LengthLed(value);
    return std::string(data.begin(), data.end());
}

// The first entry's text of a multi-valued value with its code page word.
std::string FirstOfMultiValue(const std::vector<std::uint8_t>& value) {
    // Six bytes come before the first entry, which again has its own type and length for
    // AsciiValue to strip. A value of six bytes or fewer has no entry and gives an empty text.
    return value.size() > 6 ? AsciiValue(std::vector<std::uint8_t>(value.begin() + 6, value.end())) : std::string();
}

// The long name stored with the file stands above the name the scan found in the
// volume's log and directories (on these volumes it finds every removed file's).
std::string ExpectedName(const fixtures::Entry& entry) {
    // The stored name goes through CleanName before it is compared, while the manifest's own name
    // is returned untouched.
    auto longName = entry.xattrs.find("os2..LONGNAME");
    if (longName == entry.xattrs.end()) return entry.name();
    std::string name = AsciiValue(longName->second);
    CleanName(name);
    return name;
}

// What the library itself says of the file's first bytes.
std::string ExpectedType(VolumeContext* volume, const fixtures::Entry& entry) {
    // A stored type wins over the content, and only its first entry counts. The file is read only
    // when there is no such attribute.
    auto type = entry.xattrs.find("os2..TYPE");
    if (type != entry.xattrs.end()) return FirstOfMultiValue(type->second);
    // JFSType gets the buffer without a length, so the zero fill gives it defined bytes behind the
    // end of a short file. If the read fails, text stays empty and the expected type is empty too.
    std::vector<std::uint8_t> data(4096, 0);
    std::uint32_t length = 4096;
    char text[100] = {};
    if (JFSRead(volume, entry.inode, 0, 0, data.data(), &length) == 0) JFSType(data.data(), text, 100);
    return text;
}

// The manifest's seconds take the way through the packed date and time, so the expected text keeps
// no more precision than that form holds.
std::string DateText(std::int64_t seconds) {
    readers::PackedDateTime packed = readers::PackDateTime(static_cast<std::uint32_t>(seconds));
    return DateTimeText(DateTimeFromPacked(packed.date, packed.time));
}

// Derives the fields from the inode so that different sort keys give different orders. Inode 53 is
// odd and gets type "Zip", eaSize 371 % 5 = 1, write day 1 + 25 = 26, access month 1 + 5 = 6 and
// creation year 1990 + 13 = 2003. The same inode gives the same values in every run.
FileRecord Synthetic(std::uint64_t inode, const char* name, std::uint64_t size, bool noData = false) {
    FileRecord record;
    record.inode = inode;
    record.fileName = name;
    record.size = size;
    record.noData = noData;
    record.type = inode % 2 ? "Zip" : "";
    record.eaSize = static_cast<std::uint32_t>(inode * 7 % 5);
    // The day stays within 1 to 28, so it exists in whatever month is used; the month below
    // likewise stays within 1 to 12.
    record.lastWrite = DateTime{static_cast<std::uint8_t>(1 + inode % 28), 3, 2003, 1, 2, 3, 0};
    record.lastAccess = DateTime{1, static_cast<std::uint8_t>(1 + inode % 12), 2004, 0, 0, 0, 0};
    record.creation = DateTime{1, 1, static_cast<std::uint16_t>(1990 + inode % 20), 0, 0, 0, 0};
    record.attributes = static_cast<std::uint32_t>(inode % 3 == 0 ? FILE_ATTR_READONLY : FILE_ATTR_ARCHIVED);
    // Runs last, when the fields above have their values. A caller that changes a field afterwards
    // does not get this call again.
    FillRecordTexts(record);
    return record;
}

// The records of the proxy's top level, in the order the list shows them.
std::vector<const FileRecord*> Shown(const FileList& list, const QModelIndex& parent = QModelIndex()) {
    // Holds the pointers that the proxy hands out, not copies, so comparing two results compares
    // the identity of the records as well as their order. With the default parent it walks the top
    // level; another parent gives that folder's direct children.
    std::vector<const FileRecord*> shown;
    for (int row = 0; row < list.proxy()->rowCount(parent); ++row)
        shown.push_back(list.proxy()->record(list.proxy()->index(row, 0, parent)));
    return shown;
}

// The model's index of a record of its top level.
QModelIndex IndexOf(const FileListModel& model, const FileRecord& record) {
    // Searches by address, so the argument must be the model's own record; an equal copy is not
    // found and gives an invalid index. The result belongs to the model, not to the proxy.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (model.record(index) == &record) return index;
    }
    return QModelIndex();
}

// Looks only at direct children and compares names exactly, taking the first match. An invalid
// index means no such child; callers must check it, since an invalid parent stands for the top
// level in later calls.
QModelIndex ChildNamed(const FileList& list, const QModelIndex& parent, const std::string& name) {
    for (int row = 0; row < list.proxy()->rowCount(parent); ++row) {
        QModelIndex child = list.proxy()->index(row, 0, parent);
        if (list.proxy()->record(child)->fileName == name) return child;
    }
    return QModelIndex();
}

}  // namespace

// Drives the list mostly through the command actions and reads it back through the proxy, so that
// sorting, filtering and enabling are tested together. Every test function and every data row
// starts on a fresh window from init, with an empty profile. Expected values come from the
// fixtures' manifests or from synthetic records.
class FileListTest : public QObject {
    Q_OBJECT

private:
    // Declared first because the window is built on a reference to it: members are destroyed in
    // reverse order, so the icons outlast the window even without cleanup.
    std::unique_ptr<IconSet> icons_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<ViewerCommands> viewers_;
    // The codes the list reported during the current test; an empty vector stands for a run
    // without errors.
    std::vector<std::uint32_t> errors_;

    // The window as the application assembles it.
    void makeWindow() {
        // The viewer commands refer to the window they were made with, so they must go before the
        // assignment below destroys that window.
        viewers_.reset();
        window_ = std::make_unique<MainWindow>(*icons_);
        viewers_ = std::make_unique<ViewerCommands>(*window_);
        ConnectCommands(*window_, *viewers_);
    }

    // Looks up the current window on each call. A reference kept from before makeWindow would
    // point into a destroyed window.
    FileList& list() { return window_->fileList(); }
    CommandTable& commands() { return window_->commands(); }

    // Gives inodes 60, 53, 46, 39, 32 and 25 with sizes rising from 0 in steps of 2^31, so inode
    // order is the reverse of size order. From the third record on, the sizes no longer fit 32
    // bits. "charlie" and "echo" have no data, and the names mix upper and lower case.
    void addSynthetic() {
        std::vector<FileRecord> records;
        const char* names[] = {"delta", "Alpha", "charlie", "bravo", "echo", "Foxtrot"};
        for (int i = 0; i < 6; ++i)
            records.push_back(Synthetic(static_cast<std::uint64_t>(60 - i * 7), names[i],
                                        static_cast<std::uint64_t>(i) << 31, i == 2 || i == 4));
        list().model()->appendRecords(std::move(records));
    }

private slots:
    // The profile is cleared before makeWindow because a new window takes its column switches from
    // there. The error reporter and the model testers belong to this window only; a test that
    // calls makeWindow again has neither on the new one.
    void init() {
        QSettings(QSettings::IniFormat, QSettings::UserScope, kProfileApp, kProfileApp).clear();
        icons_ = std::make_unique<IconSet>();
        makeWindow();
        errors_.clear();
        list().setErrorReporter([this](std::uint32_t code) { errors_.push_back(code); });
        list().setCompletionPause(0);
        // Every change of the model and the proxy is checked against the model rules.
        for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(list().model()),
                                          static_cast<QAbstractItemModel*>(list().proxy())})
            new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, window_.get());
    }
    void cleanup() {
        // Takes things down against the order of their making: the viewer commands refer to the
        // window, and the window to the icons.
        viewers_.reset();
        window_.reset();
        icons_.reset();
    }

    void scanListsTheRemovedFiles_data() {
        QTest::addColumn<QString>("image");
        for (const char* image : {"jfs-os2.img", "jfs-legacy.img", "jfs-indexed.img"}) QTest::newRow(image) << image;
    }
    void scanListsTheRemovedFiles() {
        QFETCH(QString, image);
        const fixtures::Manifest& manifest = fixtures::LoadManifest(image.toStdString());
        // The last member chooses the mode: false scans for removed files, true opens the recovery
        // tree.
        QVERIFY(list().OpenVolume({fixtures::ImagePath(image.toStdString()), std::nullopt, false}));
        // Checked before waiting, so it sees the state while the scan counts as running.
        QVERIFY(!commands().enabled(kStartScanning));
        list().waitForScanEnd();
        QVERIFY(errors_.empty());

        std::map<std::uint32_t, const FileRecord*> listed;
        // emplace reports false for a key already present, so an inode listed twice fails here.
        for (const FileRecord* record : Shown(list())) QVERIFY(listed.emplace(record->inode, record).second);
        // A second, separate opening of the same image. ExpectedType reads through it and leaves
        // the list's own volume alone.
        testing_support::OpenVolume oracle;
        QCOMPARE(oracle.open(fixtures::ImagePath(image.toStdString())), 0u);
        std::set<std::string> expectedTypes;
        std::size_t expected = 0;
        for (const fixtures::Entry& entry : manifest.entries) {
            // An empty file without attributes has nothing to bring back and is not expected in
            // the list. Together with the size check after the loop this proves that the list
            // holds these files and no others.
            if (!entry.deleted || entry.type != "file" || (entry.size == 0 && entry.xattrs.empty())) continue;
            ++expected;
            auto found = listed.find(entry.inode);
            QVERIFY2(found != listed.end(), entry.path.c_str());
            const FileRecord& record = *found->second;
            QCOMPARE(record.fileName, ExpectedName(entry));
            // "/a/b.txt" gives "/a". For "/b.txt" the last slash is at position 0, the folder
            // comes out empty, and the root is written as "/".
            const std::string folder = entry.path.substr(0, entry.path.rfind('/'));
            QCOMPARE(record.originalFolder, folder.empty() ? std::string("/") : folder);
            QCOMPARE(record.size, entry.size);
            QCOMPARE(record.sizeText, SizeText(entry.size));
            QCOMPARE(record.lastWriteText, DateText(entry.mtime));
            QCOMPARE(record.lastAccessText, DateText(entry.atime));
            QCOMPARE(record.type, ExpectedType(oracle.get(), entry));
            QCOMPARE(record.flagsText, std::string("----"));
            QVERIFY(!record.noData);
            QCOMPARE(record.icon, IconIndex::File);
            // An ".ICON" attribute's picture stands in the icon column in place of the set's.
            const QIcon shown = list().model()->data(IndexOf(*list().model(), record),
                                                     Qt::DecorationRole).value<QIcon>();
            auto icon = entry.xattrs.find("os2..ICON");
            if (icon != entry.xattrs.end()) {
                QCOMPARE(record.iconImage, LengthLed(icon->second));
                const QImage picture = shown.pixmap(32, 32).toImage();
                // The fixture's picture has a clear corner and an opaque blue centre, so this
                // proves that both its transparency and its colours came through.
                QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
                QCOMPARE(picture.pixel(16, 16), qRgba(0, 0, 255, 255));
            } else {
                QVERIFY(record.iconImage.empty());
                // Copies of one QIcon share their cache key, so equality means the very icon of
                // the set and not merely one that looks the same.
                QCOMPARE(shown.cacheKey(), icons_->icon(IconIndex::File).cacheKey());
            }
            if (!record.type.empty()) expectedTypes.insert(record.type);
        }
        QCOMPARE(listed.size(), expected);
        QCOMPARE(list().statusText(), CompletedText(static_cast<std::uint32_t>(expected)));
        QVERIFY(commands().enabled(kStartScanning));
        QVERIFY(!commands().enabled(kStopScanning));
        QCOMPARE(list().filterData().contentSearchLock, 0u);
        // The type list holds two entries besides the distinct types found; files without a type
        // add none.
        QCOMPARE(list().filterData().typeList.count(), 2 + expectedTypes.size());
        QCOMPARE(window_->statusText(), list().statusText());
    }

    // How much the scan finds before the stop depends on timing, so no fixed count is expected.
    // The status must agree with the rows shown, and each row must be a removed file of the
    // manifest. No rows at all is a valid outcome.
    void stopKeepsWhatWasFound() {
        const std::string image = "jfs-os2.img";
        QVERIFY(list().OpenVolume({fixtures::ImagePath(image), std::nullopt, false}));
        commands().action(kStopScanning)->trigger();
        // The stop is only requested at this point. Until the scan has really ended, neither Start
        // nor Stop may be used.
        QCOMPARE(list().statusText(), TextOf("SS_STOPPING_SCAN"));
        QVERIFY(!commands().enabled(kStartScanning));
        QVERIFY(!commands().enabled(kStopScanning));
        list().waitForScanEnd();
        std::size_t kept = Shown(list()).size();
        QCOMPARE(list().statusText(), StoppedText(static_cast<std::uint32_t>(kept)));
        QVERIFY(commands().enabled(kStartScanning));
        QVERIFY(!commands().enabled(kStopScanning));
        // The cancel mark is still set after the scan has ended, which shows that the stop reached
        // the volume.
        QCOMPARE(list().volume()->scanCancel, 1u);
        for (const FileRecord* record : Shown(list())) {
            const fixtures::Entry* entry = nullptr;
            for (const fixtures::Entry& candidate : fixtures::LoadManifest(image).entries)
                if (candidate.inode == record->inode) entry = &candidate;
            QVERIFY(entry != nullptr && entry->deleted);
        }
        QVERIFY(errors_.empty());
    }

    void failedOpenShowsOneErrorAndLeavesStartEnabled_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing file") << "/nonexistent/volume.img";
        QTest::newRow("no file system") << QString::fromStdString(fixtures::ImagePath("disk-mbr.img"));
    }
    // A failed open must return false, report exactly one nonzero code and leave an empty list,
    // with Start usable for another try.
    void failedOpenShowsOneErrorAndLeavesStartEnabled() {
        QFETCH(QString, path);
        QVERIFY(!list().OpenVolume({path.toStdString(), std::nullopt, false}));
        QCOMPARE(errors_.size(), std::size_t{1});
        QVERIFY(errors_.front() != 0);
        QVERIFY(commands().enabled(kStartScanning));
        QVERIFY(!commands().enabled(kStopScanning));
        QVERIFY(!list().scanning());
        QCOMPARE(list().proxy()->rowCount(), 0);
    }

    void sortingFollowsEachKey() {
        addSynthetic();
        // The command ids of the sort keys are consecutive and run in the order of SortKey, so
        // subtracting the first id gives the key. A key added to one must be added at the same
        // place in the other.
        for (int key = kSortInode; key <= kSortEaSize; ++key) {
            commands().action(key)->trigger();
            std::vector<const FileRecord*> shown = Shown(list());
            QCOMPARE(shown.size(), std::size_t{6});
            const auto order = static_cast<SortKey>(key - kSortInode);
            // Comparing neighbours is enough to prove the whole order. Equal records are allowed,
            // as several synthetic records share a value under some keys.
            for (std::size_t i = 1; i < shown.size(); ++i)
                QVERIFY2(CompareRecords(*shown[i - 1], *shown[i], order, true) <= 0, qPrintable(QString::number(key)));
            // The sort commands exclude each other: exactly the one just triggered is checked.
            for (int other = kSortInode; other <= kSortEaSize; ++other)
                QCOMPARE(commands().checked(other), other == key);
        }
        commands().action(kSortFileName)->trigger();
        std::vector<const FileRecord*> byName = Shown(list());
        // Shows that letter case does not decide the order. By plain byte values "Foxtrot" would
        // come second, before "bravo", and "echo" would be last.
        QCOMPARE(byName.front()->fileName, std::string("Alpha"));
        QCOMPARE(byName.back()->fileName, std::string("Foxtrot"));
        // Records of later batches of a scan take their sorted places; the selection
        // stays on its record.
        list().view()->selectionModel()->select(list().proxy()->index(2, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The name is copied as a string, so the later comparison does not depend on where the
        // record lies after the insertions. Row 2 is "charlie"; "aardvark" then enters at the
        // front and moves it to row 3.
        std::string selected = list().firstSelected()->fileName;
        // One record goes to the very front and one to the very end. The spy is made after
        // ReceiveBatch, so the test also relies on the rows entering later from the event loop and
        // not within the call.
        for (std::uint64_t inode : {3, 4}) {
            std::vector<FileRecord> late;
            late.push_back(Synthetic(inode, inode == 3 ? "aardvark" : "zulu", 1));
            list().ReceiveBatch(std::move(late));
            QSignalSpy inserted(&list(), &FileList::recordsInserted);
            QVERIFY(inserted.wait());
        }
        std::vector<const FileRecord*> shown = Shown(list());
        QCOMPARE(shown.front()->fileName, std::string("aardvark"));
        QCOMPARE(shown.back()->fileName, std::string("zulu"));
        QCOMPARE(list().selectedRecords().size(), std::size_t{1});
        QCOMPARE(list().firstSelected()->fileName, selected);
    }

    // A long run of records enters in slices, the window's events running between them;
    // the list ends whole and in order, later slices merged among the earlier ones.
    void manyRecordsEnterInSlices() {
        // Must stay larger than one slice, or the check for a partly filled model below fails. The
        // inodes run down from 20000 to 1 while the list sorts them upwards, so each later slice
        // belongs before the earlier ones.
        constexpr std::size_t kRecords = 20000;
        std::vector<FileRecord> records;
        for (std::size_t i = 0; i < kRecords; ++i) records.push_back(Synthetic(kRecords - i, "file", i));
        QSignalSpy inserted(&list(), &FileList::recordsInserted);
        list().ReceiveBatch(std::move(records));
        QVERIFY(inserted.wait());
        // wait returns at the first insertion, when only part of the records may be in the model.
        // QTRY_COMPARE then keeps the event loop running until the rest has followed.
        QVERIFY(list().model()->topLevelCount() < kRecords);
        QTRY_COMPARE(list().model()->topLevelCount(), kRecords);
        QVERIFY(inserted.count() > 1);
        std::vector<const FileRecord*> shown = Shown(list());
        QCOMPARE(shown.size(), kRecords);
        // The strict comparison also rules out a record entered twice; with the count above, none
        // can be missing either.
        for (std::size_t i = 1; i < shown.size(); ++i) QVERIFY(shown[i - 1]->inode < shown[i]->inode);
    }

    // On NTFS the scan lists removed folders as folders, and every removed file with its
    // share; hiding the unrecoverable ones hides those with nothing left, never a partly
    // taken one.
    void ntfsScanListsRemovedFoldersAndEachFilesShare() {
        const std::string image = "ntfs-shapes-512.img";
        const fixtures::Manifest& manifest = fixtures::LoadManifest(image);
        QVERIFY(list().OpenVolume({fixtures::ImagePath(image), std::nullopt, false}));
        list().waitForScanEnd();
        QVERIFY(errors_.empty());
        std::map<std::uint64_t, const FileRecord*> listed;
        // Unlike the JFS test this accepts several rows with one inode; the last one shown is
        // kept.
        for (const FileRecord* record : Shown(list())) listed[record->inode] = record;
        // The raw entries run parallel to manifest.entries, so index i below names the same file
        // in both.
        const auto& raw = manifest.raw.at("entries");
        std::size_t folders = 0, partial = 0;
        for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
            const fixtures::Entry& entry = manifest.entries[i];
            if (!entry.deleted) continue;
            auto found = listed.find(entry.inode);
            QVERIFY2(found != listed.end(), entry.path.c_str());
            const FileRecord& record = *found->second;
            if (entry.type == "dir") {
                ++folders;
                QVERIFY(record.isDirectory());
                QVERIFY(!record.noData);
                QCOMPARE(record.icon, IconIndex::Directory);
                continue;
            }
            const std::uint64_t clusters = raw[i]["recoverable"]["clusters"], intact = raw[i]["recoverable"]["intact"];
            // The division rounds down: 3 intact of 8 clusters give 300 / 8 = 37. The equal case
            // comes first, so a file without clusters counts as 100 and is never divided by zero.
            const std::uint32_t percent = intact == clusters ? 100u : static_cast<std::uint32_t>(intact * 100 / clusters);
            QCOMPARE(record.recoverable, percent);
            const QModelIndex shown = IndexOf(*list().model(), record).siblingAtColumn(kColumnRecoverable);
            QCOMPARE(list().model()->data(shown).toString(), QString::number(percent) + QStringLiteral(" %"));
            partial += record.partlyTaken();
        }
        QVERIFY(folders >= 3);
        // Pins the image's two partly taken files. The same number must still be shown after
        // hiding, which proves that only files at 0 percent went away.
        QCOMPARE(partial, std::size_t{2});
        commands().action(kHideUnrecoverable)->trigger();
        std::size_t stillShown = 0;
        for (const FileRecord* record : Shown(list())) {
            QVERIFY(record->recoverable > 0);
            stillShown += record->partlyTaken();
        }
        QCOMPARE(stillShown, std::size_t{2});
        commands().action(kHideUnrecoverable)->trigger();
    }

    void hidingUnrecoverableAndBack() {
        addSynthetic();
        commands().action(kSortSize)->trigger();
        std::vector<const FileRecord*> before = Shown(list());
        commands().action(kHideUnrecoverable)->trigger();
        QVERIFY(commands().checked(kHideUnrecoverable));
        std::vector<const FileRecord*> hidden = Shown(list());
        // Of the six synthetic records "charlie" and "echo" have no data, which leaves four.
        QCOMPARE(hidden.size(), std::size_t{4});
        for (const FileRecord* record : hidden) QVERIFY(!record->noData);
        commands().action(kHideUnrecoverable)->trigger();
        QVERIFY(!commands().checked(kHideUnrecoverable));
        // Compares pointers: the same records must return in the same places, still sorted by
        // size.
        QCOMPARE(Shown(list()), before);
    }

    void columnSwitchesHideColumnsAndAreKept() {
        QVERIFY(commands().checked(kFirstColumnSwitch));
        commands().action(kFirstColumnSwitch)->trigger();      // the icon column
        commands().action(kFirstColumnSwitch + 5)->trigger();  // last write
        QVERIFY(list().view()->isColumnHidden(kColumnIcon));
        QVERIFY(list().view()->isColumnHidden(kColumnLastWrite));
        QVERIFY(!list().view()->isColumnHidden(kColumnFileName));
        QVERIFY(!commands().checked(kFirstColumnSwitch));
        QByteArray stored = QueryProfileData(QString(), kProfileApp, kVisibleColumnsKey).value_or(QByteArray());
        // One byte for each of the ten columns, 0 for hidden; positions 0 and 5 are the two just
        // switched off. The length is given because the literal contains zero bytes, at which a
        // plain string would end.
        QCOMPARE(stored, QByteArray("\x00\x01\x01\x01\x01\x00\x01\x01\x01\x01", 10));
        // A new window starts with the stored switches.
        viewers_.reset();
        // Without this, makeWindow would build the new window while the old one still exists.
        window_.reset();
        makeWindow();
        QVERIFY(list().view()->isColumnHidden(kColumnIcon));
        QVERIFY(!commands().checked(kFirstColumnSwitch + 5));
        commands().action(kFirstColumnSwitch)->trigger();
        QVERIFY(!list().view()->isColumnHidden(kColumnIcon));
    }

    void selectionDecidesCommands103To105_data() {
        // Rows by inode: 1 readable without attributes, 2 readable with attributes,
        // 3 with attributes but no data, 4 empty.
        QTest::addColumn<QList<int>>("rows");
        // The numbers are rows, one less than the inodes above, since the list starts sorted by
        // inode: row 3 is the empty file with inode 4.
        QTest::addColumn<bool>("undelete");
        QTest::addColumn<bool>("viewFile");
        QTest::addColumn<bool>("viewEa");
        QTest::newRow("nothing") << QList<int>{} << false << false << false;
        QTest::newRow("an empty file with attributes") << QList<int>{3} << false << false << true;
        // One readable file among the selected is enough for Undelete, while both viewers need a
        // single selected file.
        QTest::newRow("empty and another") << QList<int>{3, 1} << true << false << false;
        QTest::newRow("no data, with attributes") << QList<int>{2} << false << false << true;
        QTest::newRow("readable with attributes") << QList<int>{1} << true << true << true;
        QTest::newRow("readable without attributes") << QList<int>{0} << true << true << false;
    }
    void selectionDecidesCommands103To105() {
        QFETCH(QList<int>, rows);
        QFETCH(bool, undelete);
        QFETCH(bool, viewFile);
        QFETCH(bool, viewEa);
        std::vector<FileRecord> records;
        for (std::uint64_t inode = 1; inode <= 4; ++inode) {
            FileRecord record = Synthetic(inode, "file", inode == 4 ? 0 : 10, inode == 3);
            // Replaces the value Synthetic worked out, so that only inode 1 is without attributes.
            record.eaSize = inode == 1 ? 0 : 5;
            records.push_back(record);
        }
        list().model()->appendRecords(std::move(records));
        QItemSelectionModel* selection = list().view()->selectionModel();
        // Select adds to what is selected already, so the rows gather one by one; an empty list
        // leaves nothing selected.
        for (int row : rows)
            selection->select(list().proxy()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(commands().enabled(kUndelete), undelete);
        QCOMPARE(commands().enabled(kViewFile), viewFile);
        QCOMPARE(commands().enabled(kViewEa), viewEa);
        // The context menu has actions of its own, which must follow the same rules as the main
        // ones.
        QCOMPARE(commands().contextAction(kViewEa)->isEnabled(), viewEa);
        QCOMPARE(commands().contextAction(kUndelete)->isEnabled(), undelete);
    }

    void oneActionServesMenuToolbarAndKeys() {
        QList<QAction*> toolbar = window_->toolbar()->actions();
        QCOMPARE(toolbar.size(), 8);
        QList<int> ids;
        // Separators are written as 0, so the comparison checks their places along with the order
        // of the commands.
        for (QAction* action : toolbar) ids << (action->isSeparator() ? 0 : action->data().toInt());
        QCOMPARE(ids, (QList<int>{kStartScanning, kStopScanning, 0, kUndelete, kViewFile, kViewEa, 0, kFilter}));
        QVERIFY(commands().action(kExit)->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_X)));
        QVERIFY(commands().action(kExit)->shortcuts().contains(QKeySequence(QKeySequence::Quit)));
        window_->show();
        // The key press can only work its shortcut once the window is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QTest::keyClick(window_.get(), Qt::Key_X, Qt::ControlModifier);
        QTRY_VERIFY(!window_->isVisible());
        // init emptied the profile, so these blocks must have been written during this run. A
        // missing key becomes an empty array and fails on its size.
        QCOMPARE(QueryProfileData(QString(), kProfileApp, kFrameWinPosKey).value_or(QByteArray()).size(), 48);
        QCOMPARE(QueryProfileData(QString(), kProfileApp, kFilesWinFcKey).value_or(QByteArray()).size(), 82);
    }

    void recoveryTreeShowsTheManifest_data() {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("wide");
        QTest::newRow("jfs") << "jfs-legacy.img" << "/wide";
        QTest::newRow("ntfs") << "ntfs-512.img" << "/wide1000";
    }
    void recoveryTreeShowsTheManifest() {
        QFETCH(QString, image);
        QFETCH(QString, wide);
        const fixtures::Manifest& manifest = fixtures::LoadManifest(image.toStdString());
        std::string path = fixtures::ImagePath(image.toStdString());
        // true opens the volume as a tree of its existing folders; they are read in the
        // background, hence the wait before any look at the rows.
        QVERIFY(list().OpenVolume({path, std::nullopt, true}));
        list().waitForFolderReads();
        QVERIFY(errors_.empty());
        QVERIFY(!commands().enabled(kSortInode) && !commands().enabled(kFilter));
        QVERIFY(!window_->menuBar()->actions()[1]->isEnabled());  // the sort menu
        QCOMPARE(commands().action(kUndelete)->text(), MnemonicTextOf("MENU_RECOVER"));

        QCOMPARE(list().proxy()->rowCount(), 1);
        QModelIndex root = list().proxy()->index(0, 0);
        QCOMPARE(list().proxy()->record(root)->fileName, path);
        QCOMPARE(list().proxy()->record(root)->icon, IconIndex::LocalDrive);
        auto childNames = [&](const QModelIndex& parent) {
            // A multiset keeps repeated names, so an entry listed twice does not compare equal.
            // Names beginning with '$' are left out because NTFS keeps its own system files, such
            // as $MFT, in the root.
            std::multiset<std::string> names;
            for (const FileRecord* record : Shown(list(), parent))
                if (record->fileName[0] != '$') names.insert(record->fileName);
            return names;
        };
        auto manifestNames = [&](const std::string& directory) {
            std::multiset<std::string> names;
            for (const fixtures::Entry* entry : manifest.children(directory, false)) names.insert(entry->name());
            return names;
        };
        QCOMPARE(childNames(root), manifestNames("/"));
        std::vector<const FileRecord*> top = Shown(list(), root);
        for (std::size_t i = 1; i < top.size(); ++i) QVERIFY(CompareRecords(*top[i - 1], *top[i], SortKey::Inode, false) <= 0);

        // The root is open, so the folders below it already know their entries; the
        // level below those comes when a folder is expanded.
        QModelIndex deep = ChildNamed(list(), root, "deep");
        QVERIFY(deep.isValid());
        QCOMPARE(childNames(deep), manifestNames("/deep"));
        QModelIndex l1 = ChildNamed(list(), deep, "l1");
        // The folder itself is known, but its entries are not read yet. Expanding its parent is
        // what brings them.
        QCOMPARE(list().proxy()->rowCount(l1), 0);
        list().view()->expand(deep);
        list().waitForFolderReads();
        QCOMPARE(childNames(l1), manifestNames("/deep/l1"));
        // Kept to show that closing and reopening the parent does not add the same entries a
        // second time.
        int loaded = list().proxy()->rowCount(l1);
        list().view()->collapse(deep);
        list().view()->expand(deep);
        list().waitForFolderReads();
        QCOMPARE(list().proxy()->rowCount(l1), loaded);

        // mid(1) drops the leading slash: "/wide1000" becomes "wide1000", the name of a child of
        // the root.
        QModelIndex wideFolder = ChildNamed(list(), root, wide.mid(1).toStdString());
        std::multiset<std::string> wideNames = childNames(wideFolder);
        QCOMPARE(wideNames, manifestNames(wide.toStdString()));
        // A set drops repeats, so equal sizes mean that no name of the large folder appears twice.
        QCOMPARE(std::set<std::string>(wideNames.begin(), wideNames.end()).size(), wideNames.size());

        // An NTFS file's named streams follow it as file:stream (ntfs-3g wrote each as the
        // xattr user.NAME), with their own sizes and the file's dates.
        if (image.startsWith(QLatin1String("ntfs"))) {
            const fixtures::Entry* file = manifest.find("/ea/streams.txt");
            QVERIFY(file != nullptr);
            std::vector<const FileRecord*> shown = Shown(list(), ChildNamed(list(), root, "ea"));
            auto at = [&](const std::string& name) {
                return std::find_if(shown.begin(), shown.end(), [&](const FileRecord* r) { return r->fileName == name; });
            };
            auto own = at("streams.txt");
            QVERIFY(own != shown.end());
            for (const auto& [key, bytes] : file->xattrs) {
                // substr(5) cuts off "user.", so an attribute "user.note" is looked up as
                // "streams.txt:note".
                auto stream = at("streams.txt:" + key.substr(5));
                QVERIFY2(stream != shown.end(), key.c_str());
                // Both are iterators into the same vector, so the comparison is one of rows: the
                // stream must stand below its file.
                QVERIFY(stream > own);
                QCOMPARE((*stream)->size, static_cast<std::uint64_t>(bytes.size()));
                QVERIFY((*stream)->stream != 0);
                QCOMPARE((*stream)->inode, (*own)->inode);
                QCOMPARE((*stream)->lastWriteText, (*own)->lastWriteText);
            }
        }

        // Back in undelete mode the sort and view menus return.
        QVERIFY(list().OpenVolume({fixtures::ImagePath("jfs-os2.img"), std::nullopt, false}));
        list().waitForScanEnd();
        QVERIFY(commands().enabled(kSortInode) && commands().enabled(kFilter));
        QVERIFY(window_->menuBar()->actions()[1]->isEnabled());
        QCOMPARE(commands().action(kUndelete)->text(), MnemonicTextOf("MENU_UNDELETE"));
    }

    // A folder whose listing meets a read error shows the warning icon and says that it
    // could not be read whole; a folder read whole keeps its own icon and no tooltip.
    void recoveryTreeMarksAFolderNotReadWhole() {
        QVERIFY(list().OpenVolume({fixtures::ImagePath("jfs-legacy.img"), std::nullopt, true}));
        list().waitForFolderReads();
        QModelIndex root = list().proxy()->index(0, 0);
        QModelIndex deep = ChildNamed(list(), root, "deep");
        QModelIndex l1 = ChildNamed(list(), deep, "l1");
        QVERIFY(deep.isValid() && l1.isValid());
        VolumeContext* volume = list().folderReaderVolume();
        // The read function is swapped only while no folder read is under way: after the wait
        // above, and back again after the wait below. The lambda captures nothing, which lets it
        // stand in as a plain function pointer.
        ReadSectorsFn working = volume->readSectors;
        volume->readSectors = [](VolumeContext*, std::uint64_t, std::uint32_t, void*, std::uint32_t) {
            return std::uint32_t{23};
        };
        list().view()->expand(deep);  // reads the entries of the folders in /deep
        list().waitForFolderReads();
        volume->readSectors = working;
        // "deep" was read along with the root, before reads began to fail, so only the folders
        // inside it are marked.
        QCOMPARE(list().proxy()->data(l1, Qt::ToolTipRole).toString(), TextOf("FL_NOT_READ_WHOLE"));
        // Pins the wording itself, since the comparison above only shows that both sides use the
        // same text.
        QVERIFY(TextOf("FL_NOT_READ_WHOLE").contains("could not be read whole"));
        QCOMPARE(list().proxy()->data(l1, Qt::DecorationRole).value<QIcon>().cacheKey(),
                 icons_->icon(IconIndex::NotReadWhole).cacheKey());
        QVERIFY(list().proxy()->record(l1)->listingCode != 0);
        QVERIFY(!list().proxy()->data(deep, Qt::ToolTipRole).isValid());
        QCOMPARE(list().proxy()->data(deep, Qt::DecorationRole).value<QIcon>().cacheKey(),
                 icons_->icon(IconIndex::Directory).cacheKey());
    }

    void screenshotIsNotBlank() {
        QString script = QStringLiteral(NALO_SCREENSHOT_SCRIPT);
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) QSKIP("xvfb-run is not installed");
        QTemporaryDir scratch;
        QString picture = scratch.filePath(QStringLiteral("nalo.png"));
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        // Starts from the current environment, so the child keeps its PATH and the rest, and adds
        // only the leak checker's suppression file.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" NALO_DESKTOP_LEAKS));
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral("sh"), {script, QStringLiteral(NALO_BINARY),
                                         QString::fromStdString(fixtures::ImagePath("jfs-legacy.img")), picture});
        // Waits up to a minute, as the script has to start a display, run the program and take
        // several pictures.
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);
        // QVERIFY2 leaves only this lambda when it fails: the test is marked as failed, but the
        // remaining pictures are still checked.
        auto notBlank = [](const QString& path, QSize least) {
            QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QVERIFY2(image.width() >= least.width() && image.height() >= least.height(), qPrintable(path));
            std::set<QRgb> colours;
            // Looks at every third pixel in both directions, about a ninth of the picture, which
            // is enough to tell a drawn window from an empty one.
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
            QVERIFY2(colours.size() > 20, qPrintable(path + " is nearly of one colour"));
        };
        // The script puts the viewers' pictures into the same directory as this one, where the
        // loop below finds them by name.
        notBlank(picture, QSize(600, 300));
        // The viewers on the OS/2 sample volume's removed picture.
        for (const char* viewer : {"nalo-viewers.png", "nalo-viewers-file.png", "nalo-viewers-ea.png"})
            notBlank(scratch.filePath(QLatin1String(viewer)), QSize(300, 200));
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<FileListTest>(argc, argv); }

#include "file_list_test.moc"
