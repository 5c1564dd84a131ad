// The copying work of a save on the committed volumes: undeleted files, several files
// into one folder, whole trees against the manifests, failures, Abort and the progress
// figures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "copy_job.h"
#include "file_streams.h"
#include "saved_names.h"
#include "result_codes.h"
#include "fixtures.h"
#include "save_test_fixture.h"
#include "saved_tree.h"
#include "test_support.h"
#include "semaphores.h"
#include "volume_helpers.h"

namespace fs = std::filesystem;
using namespace nalo;
using fixtures::Entry;
using fixtures::Manifest;

namespace {

using nalo_testing::ItemOf;

class Save : public nalo_testing::SaveFolderTest {
protected:
    const Entry& entry(const std::string& path) {
        const Entry* found = manifest->find(path);
        EXPECT_NE(found, nullptr) << path;
        return *found;
    }
    SaveOutcome save(std::vector<SaveItem> items, const std::string& destination, bool recovery,
                     CopyJob::Observer observer = {}) {
        CopyJob job(volume.get(), 0, destination, std::move(items), recovery);
        job.setObserver(std::move(observer));
        return job.CopyFiles();
    }
    void expectFile(const fs::path& path, const Entry& expected) {
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_EQ(nalo_testing::DigestOf(path), expected.sha256.value_or("")) << path;
    }
    // Every live entry below `root` of the volume is in `into` with its bytes and time.
    void expectTree(const std::string& root, const fs::path& into) {
        std::size_t checked = 0;
        for (const std::string& difference : nalo_testing::TreeDifferences(*manifest, root, into, checked))
            ADD_FAILURE() << difference;
        EXPECT_GT(checked, 5u);
    }
    // Each removed file, saved alone, has its bytes and its size.
    void expectUndeletedSaved(const std::vector<const char*>& paths) {
        for (const char* path : paths) {
            const Entry& removed = entry(path);
            ASSERT_TRUE(removed.deleted) << path;
            fs::path target = folder / removed.name();
            SaveOutcome outcome = save({ItemOf(removed)}, target, false);
            EXPECT_TRUE(outcome.complete()) << path;
            EXPECT_EQ(outcome.saved, 1u) << path;
            expectFile(target, removed);
            EXPECT_EQ(fs::file_size(target), removed.size) << path;
        }
    }
};

TEST_F(Save, AnUndeletedJfsFileHasTheManifestsBytesAndNoMore) {
    open("jfs-indexed.img");
    expectUndeletedSaved({"/doomed/small.txt", "/doomed/large.bin"});
}

// Freed MFT records: data in the record, compressed, sparse, fragmented, and a record
// whose names lay in extension records.
TEST_F(Save, AnUndeletedNtfsFileHasTheManifestsBytesAndNoMore) {
    open("ntfs-deleted.img");
    expectUndeletedSaved({"/keep/resident.txt", "/keep/compressed/mixed.bin", "/keep/sparse.bin",
                          "/keep/frag-x.bin", "/keep/attrlist/target.bin"});
}

// Another file holds the clusters now: the save fails with the code that says so and
// leaves no file of someone else's bytes behind.
TEST_F(Save, AnNtfsFileWhoseClustersWereTakenIsNotSaved) {
    open("ntfs-deleted.img");
    const Entry& removed = entry("/reused/plain.bin");
    ASSERT_TRUE(removed.deleted);
    fs::path target = folder / removed.name();
    SaveOutcome outcome = save({ItemOf(removed)}, target, false);
    EXPECT_FALSE(outcome.complete());
    EXPECT_EQ(outcome.saved, 0u);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].code, JTE_FILE_OVERWRITTEN);
    // The empty name says that no partial copy was kept, and the empty folder after it confirms
    // that neither the target nor an ".incomplete" file is left.
    EXPECT_EQ(outcome.failures[0].keptAs, "");
    EXPECT_TRUE(fs::is_empty(folder));
}

// A file's named streams chosen beside it are saved as file:stream with their own bytes
// (ntfs-3g wrote each as the xattr user.NAME), one chosen alone into the chosen file, and
// a folder's tree takes them along.
TEST_F(Save, NamedStreamsAreSavedAsFileColonStream) {
    for (const char* image : {"ntfs-shapes-512.img", "ntfs-shapes-4096.img"}) {
        SCOPED_TRACE(image);
        testing_support::OpenVolume opened;
        ASSERT_EQ(opened.open(fixtures::ImagePath(image)), 0u);
        const Manifest& shapes = fixtures::LoadManifest(image);
        const Entry& file = *shapes.find("/live/streams.txt");
        std::vector<SaveItem> items{ItemOf(file)};
        for (const StreamEntry& stream : nalo::StreamsOfFile(opened.get(), file.inode, false)) {
            SaveItem named = ItemOf(file);
            named.stream = stream.ordinal;
            named.name = nalo::StreamFileName(file.name(), stream);
            named.size = stream.size;
            items.push_back(named);
        }
        ASSERT_EQ(items.size(), 3u);
        const fs::path several = folder / image;
        fs::create_directories(several);
        CopyJob job(opened.get(), 0, several.string(), items, false);
        EXPECT_TRUE(job.CopyFiles().complete());
        CopyJob alone(opened.get(), 0, (several / "alone").string(), {items[1]}, false);
        EXPECT_TRUE(alone.CopyFiles().complete());
        fs::create_directories(several / "tree");
        CopyJob tree(opened.get(), 0, (several / "tree").string(), {ItemOf(*shapes.find("/live"))}, true);
        EXPECT_TRUE(tree.CopyFiles().complete());
        EXPECT_EQ(nalo_testing::DigestOf(several / "streams.txt"), file.sha256.value_or(""));
        for (const char* name : {"one", "two"}) {
            const std::string digest = testing_support::Sha256Hex(file.xattrs.at(std::string("user.") + name));
            EXPECT_EQ(nalo_testing::DigestOf(several / ("streams.txt:" + std::string(name))), digest) << name;
            EXPECT_EQ(nalo_testing::DigestOf(several / "tree" / ("streams.txt:" + std::string(name))), digest) << name;
        }
        EXPECT_EQ(nalo_testing::DigestOf(several / "alone"),
                  testing_support::Sha256Hex(file.xattrs.at("user." + std::string(items[1].name.substr(12)))));
    }
}

// Every removed file the scan lists, saved together: the intact ones byte for byte (the
// fragmented file ntfs-3g cut the attribute list of, compressed files on 512-byte
// clusters among them), the partly taken ones, once the user agreed, under a .partial
// name with exactly their intact clusters and zeros, listed in the outcome with their share.
class ShapesSave : public Save, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShapesSave, IntactFilesComeBackWholeAndPartlyTakenOnesInPart) {
    open(GetParam());
    const auto& raw = manifest->raw.at("entries");
    std::vector<SaveItem> items;
    std::map<std::string, std::pair<const Entry*, std::string>> expected;  // saved name -> entry, digest
    std::map<std::string, std::uint32_t> shares;
    for (std::size_t i = 0; i < manifest->entries.size(); ++i) {
        const Entry& removed = manifest->entries[i];
        if (!removed.deleted || removed.type != "file") continue;
        SaveItem item = ItemOf(removed);
        const std::uint64_t clusters = raw[i]["recoverable"]["clusters"], intact = raw[i]["recoverable"]["intact"];
        item.recoverable = intact == clusters ? 100 : static_cast<std::uint32_t>(intact * 100 / clusters);
        item.partial = item.recoverable < 100;
        // Names repeat across the fixture's folders: each goes to a folder of its own record.
        item.originalFolder = "/" + std::to_string(removed.inode);
        const std::string name = item.partial ? PartialName(removed.name()) : removed.name();
        const std::string saved = std::to_string(removed.inode) + "/" + name;
        expected[saved] = {&removed, item.partial ? raw[i]["partial_sha256"].get<std::string>() : *removed.sha256};
        if (item.partial) shares[saved] = item.recoverable;
        items.push_back(item);
    }
    ASSERT_GE(shares.size(), 2u);
    SaveOutcome outcome = save(items, folder, false);
    EXPECT_TRUE(outcome.complete());
    EXPECT_EQ(outcome.saved, items.size());
    for (const auto& [saved, want] : expected) {
        ASSERT_TRUE(fs::is_regular_file(folder / saved)) << saved;
        EXPECT_EQ(nalo_testing::DigestOf(folder / saved), want.second) << saved;
        EXPECT_EQ(fs::file_size(folder / saved), want.first->size) << saved;
    }
    std::map<std::string, std::uint32_t> listed;
    for (const PartialSave& partial : outcome.partial) listed[partial.path] = partial.percent;
    EXPECT_EQ(listed, shares);

    // Without the user's yes a partly taken file is refused, and nothing of it is left.
    SaveItem refused = items.front();
    for (const SaveItem& item : items)
        if (item.partial) refused = item;
    refused.partial = false;
    refused.originalFolder.clear();
    SaveOutcome no = save({refused}, folder / "refused.bin", false);
    ASSERT_EQ(no.failures.size(), 1u);
    EXPECT_EQ(no.failures[0].code, JTE_FILE_OVERWRITTEN);
    EXPECT_FALSE(fs::exists(folder / "refused.bin"));
}

INSTANTIATE_TEST_SUITE_P(Clusters, ShapesSave, ::testing::Values("ntfs-shapes-512.img", "ntfs-shapes-4096.img"));

// A removed folder saved as a tree: its removed files and folders, from their parent
// references, with their bytes and times.
TEST_P(ShapesSave, ARemovedFolderComesBackAsAFolderTree) {
    open(GetParam());
    SaveOutcome outcome = save({ItemOf(entry("/gone"))}, folder, false);
    EXPECT_TRUE(outcome.complete());
    EXPECT_EQ(outcome.saved, 3u);
    for (const char* path : {"/gone/a.txt", "/gone/sub/b.txt", "/gone/sub/deeper/c.bin"}) {
        const Entry& removed = entry(path);
        const fs::path saved = folder / std::string(path + 6);
        expectFile(saved, removed);
        struct stat status {};
        ASSERT_EQ(stat(saved.c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_mtime, removed.mtime) << path;
    }
    EXPECT_TRUE(fs::is_directory(folder / "sub" / "deeper"));
}

TEST(PartialNames, SayPartialAndKeepTheExtension) {
    EXPECT_EQ(PartialName("report.txt"), "report.partial.txt");
    EXPECT_EQ(PartialName("README"), "README.partial");
    EXPECT_EQ(PartialName(".profile"), ".profile.partial");
    EXPECT_EQ(PartialName("archive.tar.gz"), "archive.tar.partial.gz");
    // A name at the longest a component may be is cut to make room, never past it.
    const std::string longest(NAME_MAX - 4, 'x');
    EXPECT_TRUE(PartialName(longest + ".txt").ends_with("x.partial.txt"));
    EXPECT_LE(PartialName(longest + ".txt").size(), static_cast<std::size_t>(NAME_MAX));
    EXPECT_TRUE(PartialName(longest).ends_with("x.partial"));
    EXPECT_LE(PartialName(longest).size(), static_cast<std::size_t>(NAME_MAX));
}

TEST_F(Save, SeveralFilesGoIntoTheFolderAndNeverReplaceOneAnother) {
    open("jfs-indexed.img");
    // Takes the plain name in advance, so the two removed files of that name must become "small
    // (1).txt" and "small (2).txt".
    std::ofstream(folder / "small.txt") << "the user's own file";
    // Two removed files of the same stored name, and a file that cannot be read.
    SaveItem small = ItemOf(entry("/doomed/small.txt"));
    SaveItem large = ItemOf(entry("/doomed/large.bin"));
    SaveItem again = small;
    // The name tries to climb out of the folder. Its slash becomes an underscore and the dots
    // stay, which gives the ".._gone.txt" reported below.
    SaveItem gone{4000000, "../gone.txt", 10, false, {}, {}};
    SaveOutcome outcome = save({small, large, again, gone}, folder, false);
    EXPECT_EQ(outcome.saved, 3u);
    // A file that fails still counts as attempted: three saved and one failed make four, and the
    // failure does not stop the save.
    EXPECT_EQ(outcome.attempted, 4u);
    EXPECT_FALSE(outcome.aborted);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].path, ".._gone.txt");
    EXPECT_GE(outcome.failures[0].code, 0xC0000001u);
    EXPECT_TRUE(outcome.failures[0].keptAs.empty());
    EXPECT_FALSE(fs::exists(folder / ".._gone.txt")) << "a copy that wrote nothing leaves nothing";

    std::ifstream user(folder / "small.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(user), {}), "the user's own file");
    expectFile(folder / "small (1).txt", entry("/doomed/small.txt"));
    expectFile(folder / "small (2).txt", entry("/doomed/small.txt"));
    expectFile(folder / "large.bin", entry("/doomed/large.bin"));
    struct stat status {};
    ASSERT_EQ(stat((folder / "large.bin").c_str(), &status), 0);
    // The copy carries the time of the file on the volume, not the time of the save.
    EXPECT_EQ(status.st_mtime, entry("/doomed/large.bin").mtime);
}

// Files that keep their original folder go into folders the save makes under the
// destination, one per folder however many files it holds; a folder already there is
// never written into, and no part of a folder's name leads out of the destination.
TEST_F(Save, SeveralFilesGoIntoTheirOriginalFoldersMadeAnew) {
    open("jfs-indexed.img");
    fs::create_directories(folder / "doomed");
    // Only items made here carry an original folder. The last item of the save below has none and
    // lands directly in the destination.
    auto placed = [&](const char* path, const char* original) {
        SaveItem item = ItemOf(entry(path));
        item.originalFolder = original;
        return item;
    };
    // The parts are "..", "up", an empty one and "..". The empty part is dropped and each ".."
    // turns into "__", so the file ends up in "__/up/__" below the destination.
    SaveItem outside = placed("/doomed/small.txt", "/../up//..");
    SaveOutcome outcome = save({placed("/doomed/small.txt", "/doomed"), placed("/doomed/large.bin", "/doomed"),
                                placed("/doomed/tree/one.txt", "/doomed/tree"),
                                placed("/doomed/tree/sub/two.bin", "/doomed/tree/sub"), outside,
                                ItemOf(entry("/doomed/inline-ea.txt"))},
                               folder, false);
    EXPECT_TRUE(outcome.complete());
    EXPECT_EQ(outcome.saved, 6u);
    EXPECT_TRUE(fs::is_empty(folder / "doomed")) << "the folder that was there stays as it was";
    // The new name stands for "/doomed" during the whole save, so "/doomed/tree" and
    // "/doomed/tree/sub" also go below "doomed (1)" and not into the user's "doomed".
    const fs::path made = folder / "doomed (1)";
    expectFile(made / "small.txt", entry("/doomed/small.txt"));
    expectFile(made / "large.bin", entry("/doomed/large.bin"));
    expectFile(made / "tree" / "one.txt", entry("/doomed/tree/one.txt"));
    expectFile(made / "tree" / "sub" / "two.bin", entry("/doomed/tree/sub/two.bin"));
    expectFile(folder / "__" / "up" / "__" / "small.txt", entry("/doomed/small.txt"));
    expectFile(folder / "inline-ea.txt", entry("/doomed/inline-ea.txt"));
    EXPECT_FALSE(fs::exists(folder / "doomed (2)")) << "one folder for all its files";

    // A folder that cannot be made fails the files meant for it, named by their original path.
    outcome = save({placed("/doomed/small.txt", "/doomed"), placed("/doomed/tree/one.txt", "/doomed/tree")},
                   (folder / "missing").string(), false);
    // The destination itself does not exist and is not created, so both items fail. They still
    // count as attempted.
    ASSERT_EQ(outcome.failures.size(), 2u);
    EXPECT_EQ(outcome.failures[0].path, "doomed/small.txt");
    EXPECT_EQ(outcome.failures[1].path, "doomed/tree/one.txt");
    EXPECT_EQ(outcome.saved, 0u);
    EXPECT_EQ(outcome.attempted, 2u);
}

// Adds the image name as a parameter to the Save fixture, so each test below runs once per file
// system.
class TreeSave : public Save, public ::testing::WithParamInterface<const char*> {};

TEST_P(TreeSave, TheRootsTreeComesBackWithBytesTimesAndEmptyFolders) {
    open(GetParam());
    const Entry& root = entry("/");
    SaveItem item = ItemOf(root);
    // A lone tree is unpacked straight into the destination, so this name with its slashes must
    // not turn into a folder; the check of the whole tree against the folder itself would then
    // fail.
    item.name = "/dev/hda1";
    item.inode = 2;  // the root of the recovery tree, whatever the file system numbers it
    std::uint32_t scanned = 0;
    std::uint32_t lastIndex = 0, lastTotal = 0;
    CopyJob::Observer observer;
    observer.scanning = [&] { ++scanned; };
    observer.fileStarted = [&](std::uint32_t, std::uint32_t index, std::uint32_t total) {
        // Files are announced from 1 upward without gaps or repeats. Together with the later check
        // that the last index equals the total, this shows that each planned file was started.
        EXPECT_EQ(index, lastIndex + 1);
        lastIndex = index;
        lastTotal = total;
    };
    SaveOutcome outcome = save({item}, folder, true, observer);
    EXPECT_EQ(scanned, 1u);
    EXPECT_EQ(lastIndex, lastTotal);
    EXPECT_FALSE(outcome.aborted);
    // Only what is no file of the tree may fail: a symlink, the NTFS system files.
    for (const SaveFailure& failure : outcome.failures) {
        // Failure paths are relative to the tree's root, while the manifest's begin with a slash.
        const Entry* listed = manifest->find("/" + failure.path);
        EXPECT_TRUE(failure.path[0] == '$' || (listed && listed->type == "symlink")) << failure.path << " " << failure.code;
    }
    expectTree("/", folder);
    // No file leads to an empty folder, so it exists only if the save creates folders in their own
    // right.
    EXPECT_TRUE(fs::is_empty(folder / "doomed"));
}

TEST_P(TreeSave, ADirectoryInASelectionIsSavedAsATreeBesideTheFiles) {
    open(GetParam());
    // Files and folders share one set of names, so a plain file called "deep" is enough to push
    // the saved folder to "deep (1)".
    std::ofstream(folder / "deep") << "in the way";
    SaveOutcome outcome = save({ItemOf(entry("/deep")), ItemOf(entry("/sizes/size-04096.bin"))}, folder, true);
    EXPECT_TRUE(outcome.complete());
    // Only files are counted: the single leaf.txt under "/deep" and the chosen file make two,
    // although seven folders were made as well.
    EXPECT_EQ(outcome.saved, 2u);
    expectTree("/deep", folder / "deep (1)");
    expectFile(folder / "deep (1)/l1/l2/l3/l4/l5/l6/leaf.txt", entry("/deep/l1/l2/l3/l4/l5/l6/leaf.txt"));
    expectFile(folder / "size-04096.bin", entry("/sizes/size-04096.bin"));
}

TEST_P(TreeSave, ADirectoryChosenInsideAnotherChosenOneIsSavedTwiceWhole) {
    open(GetParam());
    SaveOutcome outcome = save({ItemOf(entry("/deep")), ItemOf(entry("/deep/l1/l2"))}, folder, true);
    EXPECT_TRUE(outcome.complete());
    // The second choice lies inside the first. The one leaf.txt is planned once for each, and the
    // inner folder gets its own copy under its last name, "l2".
    EXPECT_EQ(outcome.planned, 2u);
    EXPECT_EQ(outcome.saved, 2u);
    expectFile(folder / "deep/l1/l2/l3/l4/l5/l6/leaf.txt", entry("/deep/l1/l2/l3/l4/l5/l6/leaf.txt"));
    expectFile(folder / "l2/l3/l4/l5/l6/leaf.txt", entry("/deep/l1/l2/l3/l4/l5/l6/leaf.txt"));
}

INSTANTIATE_TEST_SUITE_P(Volumes, TreeSave, ::testing::Values("jfs-indexed.img", "ntfs-4096.img"));

TEST_F(Save, AbortKeepsTheFinishedFilesAndStartsNoFurtherOne) {
    open("jfs-indexed.img");
    SaveItem item = ItemOf(entry("/sizes"));
    // Built here and not through save(), because the observer has to call abort() on the job
    // itself.
    CopyJob job(volume.get(), 0, folder, {item}, true);
    std::uint32_t started = 0;
    CopyJob::Observer observer;
    observer.fileStarted = [&](std::uint32_t, std::uint32_t index, std::uint32_t) {
        started = index;
        // Index 3 is announced before its copy begins, so files 1 and 2 are finished and the third
        // has no byte written.
        if (index == 3) job.abort();
    };
    job.setObserver(observer);
    SaveOutcome outcome = job.CopyFiles();
    EXPECT_TRUE(outcome.aborted);
    EXPECT_EQ(started, 3u);
    EXPECT_EQ(outcome.saved, 2u);
    // The file in hand when the abort came is reported as a cancelled failure; the files after it
    // are not listed.
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].code, JTE_CANCELLED);
    std::size_t files = 0;
    for (const auto& written : fs::directory_iterator(folder)) {
        ++files;
        expectFile(written.path(), entry("/sizes/" + written.path().filename().string()));
    }
    // Two files means that the third left nothing, not even an incomplete one, since an empty copy
    // is not kept.
    EXPECT_EQ(files, 2u);
    EXPECT_LT(job.figures().totalPercent, 100);
}

// Abort pressed while a file is being copied: the volume's reads press it once the
// first blocks of the file were written.
CopyJob* abortingJob = nullptr;
// The volume calls its reader through a plain function pointer, which can carry no captured state,
// so the job and the real reader are kept in globals.
ReadSectorsFn originalRead = nullptr;
std::uint32_t ReadThenAbort(VolumeContext* volume, std::uint64_t offset, std::uint32_t length, void* buffer,
                            std::uint32_t reserved) {
    // The percentage rises above 0 only after part of the file was written, which puts the abort
    // in mid-copy. The read itself is still passed on, so it is the cancel that ends the copy and
    // not a read error.
    if (abortingJob && abortingJob->figures().filePercent > 0) abortingJob->abort();
    return originalRead(volume, offset, length, buffer, reserved);
}

TEST_F(Save, AnAbortedCopyIsKeptAsIncompleteWithTheBytesBeforeIt) {
    open("jfs-indexed.img");
    const Entry& big = entry("/big/few-mib.bin");
    CopyJob job(volume.get(), 0, folder, {ItemOf(big), ItemOf(entry("/sizes/size-00001.bin"))}, false);
    abortingJob = &job;
    // The real reader must be saved before the hook replaces it, or the hook would have nothing to
    // forward to.
    originalRead = volume.get()->readSectors;
    volume.get()->readSectors = ReadThenAbort;
    SaveOutcome outcome = job.CopyFiles();
    volume.get()->readSectors = originalRead;
    abortingJob = nullptr;
    ASSERT_TRUE(outcome.aborted);
    // The second file is not begun after the abort, so only one counts as attempted.
    EXPECT_EQ(outcome.attempted, 1u);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].code, JTE_CANCELLED);
    EXPECT_FALSE(fs::exists(folder / "few-mib.bin"));
    EXPECT_EQ(outcome.failures[0].keptAs, "few-mib.bin.incomplete");
    std::vector<std::uint8_t> kept = testing_support::ReadFileBytes((folder / "few-mib.bin.incomplete").string());
    // Cleared before the same volume is read again, so that the cancel of the first copy cannot
    // cut short the read it is compared with.
    volume.get()->copyCancel = 0;
    testing_support::CopyResult whole = testing_support::ReadWholeFile(volume.get(), big.inode);
    ASSERT_GT(kept.size(), 0u);
    // Kept bytes between none and all show that the abort really fell inside the copy; the
    // comparison after it shows that they are the file's true beginning.
    ASSERT_LT(kept.size(), whole.bytes.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), whole.bytes.begin()));
}

TEST_F(Save, ProgressReachesAHundredOnlyWhenEverythingWasWritten) {
    open("ntfs-4096.img");
    platform::EventSemaphore posted;
    SaveItem tree = ItemOf(entry("/sizes"));
    CopyJob job(volume.get(), posted.handle(), folder, {tree}, true);
    std::vector<ProgressFigures> seen;
    // CopyFiles occupies this thread, so a second one collects the figures as they are posted.
    std::thread watcher([&] {
        while (!job.ended()) {
            posted.wait();
            std::uint32_t ignored = 0;
            // Reset comes before the figures are read. A post arriving after it wakes the next
            // wait, whereas a reset after reading could wipe out news that had not been seen.
            posted.reset(ignored);
            seen.push_back(job.figures());
        }
        // One more reading after the loop, so the last element shows the finished job.
        seen.push_back(job.figures());
    });
    SaveOutcome outcome = job.CopyFiles();
    // The vector has no lock, so it may be looked at only once the watcher has ended.
    watcher.join();
    ASSERT_TRUE(outcome.complete());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().totalPercent, 100);
    EXPECT_EQ(seen.back().filePercent, 100);
    // Written as i + 1 < size so that each step has a successor to compare with.
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_LE(seen[i].totalPercent, seen[i + 1].totalPercent);
        // A reading of 100 before the end is allowed only while the last file is the current one.
        if (seen[i].totalPercent == 100) {
            EXPECT_EQ(seen[i].fileIndex, seen[i].totalFiles);
        }
    }
}

}  // namespace

// A saved tree's files carry their inodes' times to the nanosecond.
TEST_F(Save, SavedFilesCarryTheInodesTimesToTheNanosecond) {
    open("jfs-indexed.img");
    ASSERT_EQ(save({ItemOf(entry("/big"))}, folder, true).failures.size(), 0u);
    int compared = 0;
    for (const Entry& file : manifest->entries) {
        if (file.deleted || file.type != "file" || file.path.rfind("/big/", 0) != 0) continue;
        struct stat status {};
        // A folder saved alone gives its contents into the destination.
        ASSERT_EQ(stat((folder / file.path.substr(5)).c_str(), &status), 0) << file.path;
        InodeInfo info;
        ASSERT_EQ(JFSQueryInodeInfo(volume.get(), file.inode, 0, &info), 0u);
        EXPECT_EQ(status.st_mtim.tv_sec, info.modification.seconds) << file.path;
        EXPECT_EQ(status.st_mtim.tv_nsec, static_cast<long>(info.modification.nanoseconds)) << file.path;
        EXPECT_EQ(status.st_atim.tv_nsec, static_cast<long>(info.access.nanoseconds)) << file.path;
        compared += info.modification.nanoseconds != 0;
    }
    EXPECT_GT(compared, 0);
}
