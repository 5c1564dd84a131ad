// What a save does with long names, names already in the destination, a stopped save,
// NTFS's own files and symbolic links, on the committed volumes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <set>

#include "copy_job.h"
#include "directory_records.h"
#include "fixtures.h"
#include "result_codes.h"
#include "saved_names.h"
#include "save_test_fixture.h"
#include "saved_tree.h"
#include "volume_helpers.h"

namespace fs = std::filesystem;
using namespace nalo;
using nalo_testing::ItemOf;

namespace {

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

bool WholeCharacters(const std::string& name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > name.size()) return false;
        i += length - 1;
    }
    return true;
}

// Names that fit stay whole, whatever their length; a longer one loses only what does
// not fit, at a character's end, keeping its extension.
TEST(LongNames, OnlyWhatDoesNotFitIsCut) {
    struct Case {
        std::string stored;
        std::string expected;  // empty: cut to at most 255 bytes, ending ".pdf"
    };
    const std::string fits232 = Repeat("a", 228) + ".txt", fits255 = Repeat("\xC3\xA9", 124) + "abc.txt";
    const std::vector<Case> cases = {
        {fits232, fits232},
        {fits255, fits255},
        {Repeat("b", 256) + ".pdf", ""},
        {Repeat("\xE2\x82\xAC", 100) + ".pdf", ""},  // 304 bytes of three-byte characters
    };
    for (const Case& c : cases) {
        const std::string name = SafeComponentName(c.stored);
        if (!c.expected.empty()) {
            EXPECT_EQ(name, c.expected) << c.stored.size();
            continue;
        }
        EXPECT_LE(name.size(), static_cast<std::size_t>(NAME_MAX));
        EXPECT_GE(name.size(), static_cast<std::size_t>(NAME_MAX) - 2) << "cut more than needed";
        EXPECT_TRUE(name.ends_with(".pdf"));
        EXPECT_TRUE(WholeCharacters(name));
    }
}

// A variant or an incomplete copy's name of a name at the limit still fits.
TEST(LongNames, VariantsAndMarksOfTheLongestNameFit) {
    const std::string longest = Repeat("\xC3\xA9", 124) + "abc.txt";
    ASSERT_EQ(longest.size(), 255u);
    for (unsigned n : {1u, 12u, 9999u}) {
        const std::string variant = NameVariant(longest, n);
        EXPECT_LE(variant.size(), 255u);
        EXPECT_TRUE(variant.ends_with(" (" + std::to_string(n) + ").txt"));
        EXPECT_TRUE(WholeCharacters(variant));
    }
    const std::string longExtension = "x." + Repeat("e", 253);
    EXPECT_LE(NameVariant(longExtension, 7).size(), 255u);
    EXPECT_TRUE(NameVariant(longExtension, 7).ends_with(" (7)"));
    const fs::path folder = fs::temp_directory_path() / ("nalo-marks-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / longest) << "part";
    const std::string kept = MarkIncomplete((folder / longest).string());
    EXPECT_TRUE(kept.ends_with(kIncompleteSuffix));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(folder / longest));
    EXPECT_LE(fs::path(kept).filename().string().size(), 255u);
    fs::remove_all(folder);
}

class SaveFaults : public nalo_testing::SaveFolderTest {
protected:
    SaveItem item(const std::string& path) { return ItemOf(*manifest->find(path)); }
    SaveOutcome save(std::vector<SaveItem> items, bool recovery = false) {
        CopyJob job(volume.get(), 0, folder.string(), std::move(items), recovery);
        return job.CopyFiles();
    }
};

// A 250-byte name is written whole; a second save of it into the same folder, and one
// of a name too long for the destination, say what they were saved as and why.
TEST_F(SaveFaults, EveryOtherNameIsInTheOutcome) {
    open("jfs-indexed.img");
    SaveItem small = item("/doomed/small.txt");
    small.name = Repeat("n", 246) + ".txt";
    SaveItem tooLong = small;
    tooLong.name = Repeat("L", 300) + ".txt";
    SaveOutcome first = save({small, tooLong});
    EXPECT_TRUE(first.complete());
    for (const SaveFailure& failure : first.failures) ADD_FAILURE() << failure.path << " " << failure.code;
    EXPECT_EQ(nalo_testing::DigestOf(folder / small.name), *manifest->find("/doomed/small.txt")->sha256);
    ASSERT_EQ(first.renamed.size(), 1u) << "the name that fits is kept";
    const RenamedSave& shortened = first.renamed[0];
    EXPECT_EQ(shortened.path, tooLong.name);
    EXPECT_TRUE(shortened.shortened);
    EXPECT_FALSE(shortened.taken);
    EXPECT_EQ(shortened.savedAs.size(), 255u);
    EXPECT_EQ(nalo_testing::DigestOf(folder / shortened.savedAs), *manifest->find("/doomed/small.txt")->sha256);

    SaveOutcome second = save({small, item("/doomed/large.bin")});
    EXPECT_TRUE(second.complete());
    ASSERT_EQ(second.renamed.size(), 1u);
    const RenamedSave& taken = second.renamed[0];
    EXPECT_EQ(taken.path, small.name);
    EXPECT_EQ(taken.savedAs, NameVariant(small.name, 1));
    EXPECT_TRUE(taken.taken);
    EXPECT_FALSE(taken.shortened);
    EXPECT_EQ(nalo_testing::DigestOf(folder / taken.savedAs), *manifest->find("/doomed/small.txt")->sha256);
}

// A tree saved into a folder that holds its names: each top-level name taken is listed.
TEST_F(SaveFaults, ATreeSavedTwiceListsTheNamesItFoundTaken) {
    open("jfs-indexed.img");
    ASSERT_TRUE(save({item("/doomed/tree")}, true).renamed.empty());
    SaveOutcome again = save({item("/doomed/tree")}, true);
    EXPECT_TRUE(again.complete());
    std::set<std::string> renamed;
    for (const RenamedSave& one : again.renamed) {
        EXPECT_TRUE(one.taken) << one.path;
        EXPECT_EQ(one.savedAs, NameVariant(one.path, 1)) << one.path;
        renamed.insert(one.path);
    }
    std::set<std::string> top;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(" (1)") == std::string::npos) top.insert(entry.path().filename());
    EXPECT_EQ(renamed, top);
}

// Stopped at its third file, a tree save names the file in hand as stopped and every
// file it did not reach.
TEST_F(SaveFaults, AStoppedSaveNamesWhatItDidNotReach) {
    open("jfs-indexed.img");
    CopyJob job(volume.get(), 0, folder.string(), {item("/sizes")}, true);
    CopyJob::Observer observer;
    observer.fileStarted = [&](std::uint32_t, std::uint32_t index, std::uint32_t) {
        if (index == 3) job.abort();
    };
    job.setObserver(observer);
    SaveOutcome outcome = job.CopyFiles();
    ASSERT_TRUE(outcome.aborted);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].code, JTE_CANCELLED);
    EXPECT_EQ(outcome.notStarted.size() + outcome.notStartedUnlisted, outcome.planned - outcome.attempted);
    std::set<std::string> written{outcome.failures[0].path};
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) written.insert(entry.path().filename());
    for (const std::string& path : outcome.notStarted) {
        EXPECT_TRUE(manifest->find("/sizes/" + path) != nullptr) << path;
        EXPECT_EQ(written.count(path), 0u) << path;
    }
}

// The NTFS root lists none of the volume's own files, and a save of the whole tree
// writes none of them and fails on none.
TEST_F(SaveFaults, NtfsOwnFilesStayOutOfTheTreeAndItsSave) {
    for (const char* image : {"ntfs-4096.img", "ntfs-512.img"}) {
        SCOPED_TRACE(image);
        testing_support::OpenVolume opened;
        ASSERT_EQ(opened.open(fixtures::ImagePath(image)), 0u);
        std::set<std::string> all, shown;
        for (const FileRecord& record : ReadDirectoryRecords(opened.get(), 2, nullptr, false)) all.insert(record.fileName);
        for (const FileRecord& record : ReadDirectoryRecords(opened.get(), 2, nullptr, true)) {
            EXPECT_GE(record.inode, kFirstNtfsFileRecord) << record.fileName;
            shown.insert(record.fileName);
        }
        for (const char* own : {"$Boot", "$Secure", "$UpCase", "$Bitmap", "$BadClus", "$Extend"}) {
            EXPECT_EQ(all.count(own), 1u) << own;
            EXPECT_EQ(shown.count(own), 0u) << own;
        }
        SaveItem root;
        root.inode = 2;
        root.directory = true;
        root.onNtfs = true;
        const fs::path into = folder / image;
        fs::create_directories(into);
        CopyJob job(opened.get(), 0, into.string(), {root}, true);
        SaveOutcome outcome = job.CopyFiles();
        EXPECT_TRUE(outcome.complete());
        for (const SaveFailure& failure : outcome.failures) ADD_FAILURE() << failure.path << " " << failure.code;
        for (const fs::directory_entry& entry : fs::directory_iterator(into))
            EXPECT_NE(entry.path().filename().string()[0], '$') << entry.path();
        std::size_t checked = 0;
        for (const std::string& difference :
             nalo_testing::TreeDifferences(fixtures::LoadManifest(image), "/", into, checked))
            ADD_FAILURE() << difference;
    }
}

// On JFS a symbolic link is listed as one and saved as one: a link to the target the
// volume keeps, with its times, never a file and never a failure.
TEST_F(SaveFaults, AJfsLinkIsSavedAsALinkToItsTarget) {
    for (const char* image : {"jfs-indexed.img", "jfs-legacy.img", "jfs-os2.img", "jfs-small.img"}) {
        SCOPED_TRACE(image);
        testing_support::OpenVolume opened;
        ASSERT_EQ(opened.open(fixtures::ImagePath(image)), 0u);
        const fixtures::Manifest& links = fixtures::LoadManifest(image);
        const fixtures::Entry& folderEntry = *links.find("/links");
        const fixtures::Entry& linkEntry = *links.find("/links/fast");
        std::vector<FileRecord> records = ReadDirectoryRecords(opened.get(), folderEntry.inode);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].fileName, "fast");
        EXPECT_TRUE(IsSymbolicLink(records[0]));
        EXPECT_TRUE(ItemOfRecord(records[0]).link);
        const fs::path into = folder / image;
        fs::create_directories(into);
        CopyJob job(opened.get(), 0, into.string(), {ItemOf(folderEntry)}, true);
        SaveOutcome outcome = job.CopyFiles();
        EXPECT_TRUE(outcome.failures.empty());
        EXPECT_TRUE(outcome.links.empty());
        EXPECT_EQ(outcome.planned, 0u);
        EXPECT_TRUE(outcome.complete());
        EXPECT_EQ(outcome.linksMade, 1u);
        ASSERT_TRUE(fs::is_symlink(into / "fast"));
        EXPECT_EQ(fs::read_symlink(into / "fast").string(), linkEntry.target);
        struct stat status {};
        ASSERT_EQ(lstat((into / "fast").c_str(), &status), 0);
        EXPECT_EQ(status.st_mtime, linkEntry.mtime);
        // Chosen twice beside the first: variants, never through the link that is there.
        const SaveItem link = ItemOfRecord(records[0]);
        SaveOutcome again = CopyJob(opened.get(), 0, into.string(), {link, link}, true).CopyFiles();
        EXPECT_TRUE(again.complete());
        for (const char* name : {"fast (1)", "fast (2)"}) {
            ASSERT_TRUE(fs::is_symlink(into / name)) << name;
            EXPECT_EQ(fs::read_symlink(into / name).string(), linkEntry.target);
        }
        EXPECT_EQ(again.renamed.size(), 2u);
        EXPECT_EQ(again.linksMade, 2u);
    }
}

}  // namespace
