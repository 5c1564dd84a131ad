// Names, new files and folders, dates, progress figures and the same-drive check of a
// save, without a volume.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "copy_progress.h"
#include "destination_volume.h"
#include "saved_names.h"
#include "saved_times.h"
#include "result_codes.h"

namespace fs = std::filesystem;
using namespace nalo;

namespace {

// Gives each test that touches the disk an empty folder of its own, which the test fills and then
// checks through readAll or the file system. The process id and the test's name are both in the
// path, so tests running at the same time in separate processes do not share a folder.
class SaveTargets : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("nalo-plan-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left a folder under a reused process id. Its
        // files would count as names already taken and shift the numbers the tests expect.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    // A file that cannot be opened reads as an empty string, so a comparison with the expected
    // text fails instead of throwing.
    std::string readAll(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path folder;
};

TEST(SafeComponentName, NamesFromTheVolumeStayOneComponent) {
    // A slash, a NUL or a control character each becomes one underscore, so a stored path cannot
    // leave the folder. Only the exact names "." and ".." have their dots replaced; "..." is an
    // ordinary name and stays. The NUL case passes its length, because a plain literal would end
    // at "a".
    struct Case {
        std::string stored, expected;
    } cases[] = {
        {"report.txt", "report.txt"},
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"/absolute", "_absolute"},
        {std::string("a\0b", 3), "a_b"},
        {"line\nbreak\ttab\x7f", "line_break_tab_"},
        {"...", "..."},
        {"Grüße.txt", "Grüße.txt"},
        {".hidden", ".hidden"},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeComponentName(c.stored), c.expected) << c.stored;
}

TEST(SafeComponentName, LongNamesAreCutAtACharacterKeepingTheExtension) {
    std::string stored;
    for (int i = 0; i < 200; ++i) stored += "é";  // 400 bytes
    std::string name = SafeComponentName(stored + ".pdf");
    EXPECT_LE(name.size(), static_cast<std::size_t>(NAME_MAX));
    // The extension takes 4 of the 255 bytes, leaving 251. At two bytes a character 125 fit, so
    // the name comes to 254 bytes, one below the limit.
    EXPECT_GE(name.size(), static_cast<std::size_t>(NAME_MAX) - 1) << "only what does not fit is cut";
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
    EXPECT_EQ(name.substr(0, name.size() - 4).size() % 2, 0u) << "a character was cut in half";
}

// Number 0 is the name itself. Only the last dot starts an extension, and a dot at the very front
// does not, so ".profile" gets its number at the end.
TEST(NameVariant, NumbersGoBeforeTheExtension) {
    EXPECT_EQ(NameVariant("a.txt", 0), "a.txt");
    EXPECT_EQ(NameVariant("a.txt", 2), "a (2).txt");
    EXPECT_EQ(NameVariant("archive.tar.gz", 1), "archive.tar (1).gz");
    EXPECT_EQ(NameVariant(".profile", 1), ".profile (1)");
    EXPECT_EQ(NameVariant("README", 3), "README (3)");
}

TEST_F(SaveTargets, NewFilesAndFoldersNeverReplaceWhatIsThere) {
    std::ofstream(folder / "a.txt") << "user data";
    int fd = -1;
    std::string path;
    ASSERT_EQ(CreateNewFile(folder, "a.txt", fd, path), 0u);
    EXPECT_EQ(path, (folder / "a (1).txt").string());
    close(fd);
    ASSERT_EQ(CreateNewFile(folder, "a.txt", fd, path), 0u);
    EXPECT_EQ(path, (folder / "a (2).txt").string());
    close(fd);
    EXPECT_EQ(readAll(folder / "a.txt"), "user data");

    std::string made;
    // Files and folders share one run of numbers: "a.txt", "(1)" and "(2)" are taken by files, so
    // the folder becomes "(3)".
    ASSERT_EQ(CreateNewFolder(folder, "a.txt", made), 0u);  // a file of that name is there
    EXPECT_EQ(made, (folder / "a (3).txt").string());
    EXPECT_TRUE(fs::is_directory(made));
    // A missing parent folder is reported, not created.
    EXPECT_EQ(CreateNewFile(folder / "missing", "x", fd, path), ERROR_FILE_NOT_FOUND);
}

// Made in the folder held open: its variants as by path, and in that folder even when its
// path names another one meanwhile.
TEST_F(SaveTargets, NewFilesInAnOpenFolderLandInThatFolder) {
    fs::create_directories(folder / "held");
    std::ofstream(folder / "held" / "a.txt") << "user data";
    // The descriptor stays bound to the directory itself, so it still leads there after the rename
    // below.
    const int held = open((folder / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    int fd = -1;
    std::string path;
    ASSERT_EQ(platform::CreateNewFileAt(held, (folder / "held").string(), "a.txt", fd, path), 0u);
    EXPECT_EQ(path, (folder / "held" / "a (1).txt").string());
    close(fd);
    fs::rename(folder / "held", folder / "moved");
    // A new, empty folder now answers to the old path. Creating by path would put b.txt here;
    // creating through the descriptor puts it in "moved".
    fs::create_directories(folder / "held");
    ASSERT_EQ(platform::CreateNewFileAt(held, (folder / "held").string(), "b.txt", fd, path), 0u);
    close(fd);
    close(held);
    EXPECT_TRUE(fs::exists(folder / "moved" / "b.txt"));
    EXPECT_TRUE(fs::is_empty(folder / "held"));
    EXPECT_EQ(readAll(folder / "moved" / "a.txt"), "user data");
}

TEST_F(SaveTargets, AChosenFileIsReplacedByANewOneNeverWrittenThrough) {
    std::ofstream(folder / "other") << "linked";
    fs::create_symlink(folder / "other", folder / "chosen");
    int fd = -1;
    ASSERT_EQ(CreateChosenFile(folder / "chosen", fd), 0u);
    ASSERT_EQ(write(fd, "new", 3), 3);
    close(fd);
    // Had the link been followed, "other" would now read "new". Its old text shows that the link
    // itself was replaced.
    EXPECT_EQ(readAll(folder / "other"), "linked");
    EXPECT_EQ(readAll(folder / "chosen"), "new");
    fs::create_directory(folder / "dir");
    EXPECT_EQ(CreateChosenFile(folder / "dir", fd), ERROR_ACCESS_DENIED);
}

TEST_F(SaveTargets, IncompleteCopiesAreRenamedWithoutReplacingAnything) {
    std::ofstream(folder / "f.bin") << "part";
    std::ofstream(folder / "f.bin.incomplete") << "earlier";
    std::string kept = MarkIncomplete(folder / "f.bin");
    // The plain marked name is taken, so the number follows the suffix, unlike in NameVariant,
    // where it would go before the last dot.
    EXPECT_EQ(kept, (folder / "f.bin.incomplete (1)").string());
    EXPECT_FALSE(fs::exists(folder / "f.bin"));
    EXPECT_EQ(readAll(kept), "part");
    EXPECT_EQ(readAll(folder / "f.bin.incomplete"), "earlier");
}

TEST_F(SaveTargets, PackedTimesAreUtcAndGoOntoTheCopy) {
    // 2026-12-22 19:30:42 UTC, packed as the readers pack it.
    const std::uint16_t date = static_cast<std::uint16_t>((46 << 9) | (12 << 5) | 22);
    // Seconds are stored halved, so 21 stands for 42 and an odd second cannot be expressed.
    const std::uint16_t time = static_cast<std::uint16_t>((19 << 11) | (30 << 5) | 21);
    EXPECT_EQ(TimeFromPacked(date, time), 1797967842);
    std::ofstream(folder / "t") << "x";
    // The access time comes first and the modification time second, as the two checks below tell
    // apart.
    ASSERT_EQ(ApplyTimes((folder / "t").string(), FileTimes{1000000000, 1797967842}), 0u);
    struct stat status {};
    ASSERT_EQ(stat((folder / "t").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1797967842);
    EXPECT_EQ(status.st_atime, 1000000000);
}

// Unfinished work stops at 99, even when more than the total is done (4096 of 100). A total of
// zero gives 0 or 100 by the finished flag alone. The last case is just under half, hence 49, with
// figures so large that multiplying by 100 in 64 bits would overflow.
TEST(ProgressPercent, OnlyAFinishedPartReachesAHundred) {
    struct Case {
        std::uint64_t done, total;
        bool finished;
        int expected;
    } cases[] = {
        {0, 100, false, 0},           {50, 100, false, 50},  {999, 1000, false, 99},
        {4096, 100, false, 99},       {100, 100, false, 99}, {100, 100, true, 100},
        {0, 0, false, 0},            {0, 0, true, 100},
        {UINT64_MAX / 2, UINT64_MAX, false, 49},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressPercent(c.done, c.total, c.finished), c.expected) << c.done;
}

TEST_F(SaveTargets, SameDriveMeansTheDestinationsDeviceIsTheVolumes) {
    struct stat here {};
    ASSERT_EQ(stat(folder.c_str(), &here), 0);
    // A device node that stands for the file system the destination lies on.
    fs::path node = folder / "volume-device";
    // Creating a device node usually needs privileges, so the test is skipped where that is
    // refused.
    if (mknod(node.c_str(), S_IFBLK | 0600, here.st_dev) != 0) GTEST_SKIP() << "no mknod here";
    PartitionEntry none{};
    std::vector<dev_t> devices = VolumeDevices(node, none);
    ASSERT_EQ(devices, std::vector<dev_t>{here.st_dev});
    EXPECT_TRUE(DestinationOnVolume(folder, devices));
    // Neither the file nor its parent exists yet, and the answer still has to be that of the
    // existing folder above them.
    EXPECT_TRUE(DestinationOnVolume((folder / "not-yet" / "file.txt").string(), devices));
    EXPECT_FALSE(DestinationOnVolume("/proc", devices));

    std::ofstream(folder / "volume.img") << "an image";
    // An image is a regular file, not a device node, so it yields no devices, and an empty list
    // matches no destination.
    EXPECT_TRUE(VolumeDevices((folder / "volume.img").string(), none).empty());
    EXPECT_FALSE(DestinationOnVolume(folder, {}));
}

}  // namespace
