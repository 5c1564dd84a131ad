// zib run as a program on a whole-disk image whose MBR holds two type 0x35 JFS
// partitions and one type 0x07 partition that holds JFS too; the mount check is asked
// in the process, where a test can say which partition is mounted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "extended_disk.h"
#include "fixtures.h"
#include "suite_version.h"
#include "run_program.h"
#include "test_support.h"
#include "zib.h"

namespace fs = std::filesystem;

namespace {

// 32 MiB in 512-byte sectors is 65536. The starts leave a gap of 2048 sectors after each volume,
// which gives 2048, 69632 and 137216; the expected offsets in the tests below are derived from
// these.
constexpr std::uint64_t kVolumeSectors = 32 * 1024 * 1024 / 512;
constexpr std::uint64_t kStarts[3] = {2048, 2048 + kVolumeSectors + 2048, 2048 + 2 * (kVolumeSectors + 2048)};
constexpr std::uint8_t kTypes[3] = {0x35, 0x35, 0x07};

std::vector<std::uint8_t> ReadAll(const std::string& path) { return testing_support::ReadFileBytes(path); }

// Fixture with its own writable disk per test. The image is assembled once for the suite and kept
// in memory; SetUp writes it to a fresh file, so a test may let the program change the disk
// without affecting the next one.
class Zib : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* volumes[3] = {"jfs-legacy.img", "jfs-os2.img", "jfs-indexed.img"};
        // The size covers the third volume plus 2048 spare sectors: 204800 sectors, 100 MiB.
        // Everything not filled in below stays zero.
        std::vector<std::uint8_t> disk((kStarts[2] + kVolumeSectors + 2048) * 512, 0);
        for (int i = 0; i < 3; ++i) {
            // The MBR partition table starts at byte 446 with 16-byte entries. Byte 4 is the type,
            // bytes 8 to 11 the first sector and 12 to 15 the sector count, both little-endian;
            // the cylinder/head/sector fields are left at zero.
            std::uint8_t* entry = &disk[446 + 16 * i];
            entry[4] = kTypes[i];
            for (int b = 0; b < 4; ++b) {
                entry[8 + b] = static_cast<std::uint8_t>(kStarts[i] >> (8 * b));
                entry[12 + b] = static_cast<std::uint8_t>(kVolumeSectors >> (8 * b));
            }
            std::vector<std::uint8_t> volume = ReadAll(fixtures::ImagePath(volumes[i]));
            // Each volume image must fit in the space up to the next start, or it would overwrite
            // its neighbour.
            std::memcpy(&disk[kStarts[i] * 512], volume.data(), volume.size());
        }
        // The two signature bytes that mark the first sector as an MBR.
        disk[510] = 0x55;
        disk[511] = 0xAA;
        pristine() = disk;
    }
    // A function-local static keeps the bytes between tests, since a new fixture object is made
    // for each one. Treat it as read-only after the suite setup: tests that need damage copy it
    // first.
    static std::vector<std::uint8_t>& pristine() {
        static std::vector<std::uint8_t> bytes;
        return bytes;
    }
    void SetUp() override {
        path = dir.file("disk.img");
        Write(pristine());
    }
    void Write(const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    testing_support::ProgramResult Run(const std::vector<std::string>& arguments, const std::string& input = "",
                                       const std::string& disks = "") {
        // An empty disk list stands for this test's own disk; several paths are joined with a
        // colon.
        return testing_support::RunProgram(ZIB_PATH, arguments, input, {"NALO_DISKS=" + (disks.empty() ? path : disks)});
    }
    // Offsets at which the disk now differs from what it was.
    std::vector<std::size_t> Changes(const std::vector<std::uint8_t>& before) {
        std::vector<std::uint8_t> after = ReadAll(path);
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) changed.push_back(i);
        return changed;
    }
    // Byte offset on the whole disk of the state field, 0x28 into a superblock. The primary
    // superblock is at sector 64 of the partition and the secondary at 120, so for the first
    // partition they give (2048 + 64) * 512 + 40 = 1081384 and 1110056.
    static std::size_t StateAt(std::uint64_t start, std::uint64_t sectorOffset) { return (start + sectorOffset) * 512 + 0x28; }

    testing_support::TempDir dir;
    std::string path;
};

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

TEST_F(Zib, ReportsEveryType35JfsPartitionAndChangesNothing) {
    auto run = Run({});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Count of disks:1\n"), std::string::npos);
    EXPECT_NE(run.out.find("Cylinders:"), std::string::npos);
    EXPECT_EQ(Count(run.out, "\tInfo from JFS Super Block\n"), 2u) << run.out;
    EXPECT_NE(run.out.find("Absolute sector 2048 "), std::string::npos);
    EXPECT_NE(run.out.find("Absolute sector " + std::to_string(kStarts[1]) + " "), std::string::npos);
    EXPECT_EQ(run.out.find("Absolute sector " + std::to_string(kStarts[2]) + " "), std::string::npos) << "type 0x07";
    // The factor relates the block size to 512-byte sectors: 4096 / 512 = 8, which is 2 to the
    // power 3.
    EXPECT_NE(run.out.find("Aggregate block size 4096 bytes, Log2 of this size 12, log2 factor 3\n"), std::string::npos);
    EXPECT_NE(run.out.find("- OS/2 support\n"), std::string::npos) << "the OS/2-flavoured volume";
    EXPECT_NE(run.out.find("- Inline log within file system\n"), std::string::npos);
    EXPECT_NE(run.out.find("\t - No check\n"), std::string::npos);
    EXPECT_TRUE(Changes(pristine()).empty());
}

TEST_F(Zib, SecondarySuperblockGetsTheStandardCheck) {
    auto run = Run({"-2", "-s"}, "y\nY\n");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(Count(run.out, "This partition[y,N]? " + path + " partition "), 2u) << run.out;
    EXPECT_EQ(Count(run.out, "Fixing...\n"), 2u);
    std::vector<std::size_t> changed = Changes(pristine());
    EXPECT_EQ(changed, (std::vector<std::size_t>{StateAt(kStarts[0], 120), StateAt(kStarts[1], 120)}));
    std::vector<std::uint8_t> after = ReadAll(path);
    EXPECT_EQ(after[StateAt(kStarts[0], 120)], 1);
}

TEST_F(Zib, ClearResetsStateAndServiceLogOnlyWhereConfirmed) {
    std::vector<std::uint8_t> disk = pristine();
    // Both partitions get non-zero values first, so that a reset shows up as a difference. The
    // comparison below is therefore made against this prepared disk and not the pristine one.
    for (std::uint64_t start : {kStarts[0], kStarts[1]}) {
        disk[StateAt(start, 64)] = 2;
        disk[(start + 64) * 512 + 0x64] = 1;
    }
    Write(disk);
    auto run = Run({"-c"}, "y\nnope\n");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Skipping nope\n"), std::string::npos);
    EXPECT_EQ(Changes(disk), (std::vector<std::size_t>{StateAt(kStarts[0], 64), (kStarts[0] + 64) * 512 + 0x64}));
}

TEST_F(Zib, RefusalsAndOddStates) {
    std::vector<std::uint8_t> disk = pristine();
    disk[StateAt(kStarts[0], 64)] = 3;
    Write(disk);
    EXPECT_NE(Run({}).out.find("Unknown state, may be destroed superblock\n"), std::string::npos);
    struct Case {
        std::vector<std::string> arguments;
        std::string printed;
    } cases[] = {
        {{"-d3"}, "Illegal disk number 3\n"},
        {{"-c", "-r"}, "I don't set 2 flag together\n"},
        {{"-x"}, "Unknown options -x\n"},
        {{"-h"}, "V1.2"},
    };
    for (const Case& c : cases) {
        // The same disk is listed twice, so two disks exist and number 3 is the first one out of
        // range.
        auto run = Run(c.arguments, "", path + ":" + path);
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find(c.printed), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Usage "), std::string::npos);
    }
    EXPECT_TRUE(Changes(disk).empty());
}

// A JFS volume made on Linux sits in a partition of type 0x83 with an empty first
// sector; on a GPT disk any partition may hold one. Both are found by their superblock.
TEST(ZibDisks, LinuxTypedAndGptPartitionsAreReported) {
    testing_support::TempDir dir;
    std::vector<std::uint8_t> mbr = ReadAll(fixtures::ImagePath("disk-mbr.img"));
    // Makes sure the patched byte really is the type of the first entry before it is replaced.
    ASSERT_EQ(mbr[446 + 4], 0x35);
    mbr[446 + 4] = 0x83;
    std::string linuxDisk = dir.file("linux.img");
    std::ofstream(linuxDisk, std::ios::binary).write(reinterpret_cast<const char*>(mbr.data()),
                                                      static_cast<std::streamsize>(mbr.size()));
    for (const std::string& disk : {linuxDisk, fixtures::ImagePath("disk-gpt.img")}) {
        auto run = testing_support::RunProgram(ZIB_PATH, {}, "", {"NALO_DISKS=" + disk});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(Count(run.out, "\tInfo from JFS Super Block\n"), 1u) << disk << run.out;
        EXPECT_NE(run.out.find("Absolute sector 2048 "), std::string::npos) << disk;
        EXPECT_EQ(run.out.find("Absolute sector 88064 "), std::string::npos) << "the NTFS partition";
    }
}

// A check state goes only into a sector that holds a JFS superblock: a partition whose
// chosen copy is damaged is named and left alone, the others are still changed.
TEST_F(Zib, NoChangeWhereNoSuperblockIs) {
    std::vector<std::uint8_t> disk = pristine();
    std::memcpy(&disk[(kStarts[0] + 64) * 512], "XXXX", 4);
    Write(disk);
    auto run = Run({"-s"}, "y\ny\n");
    EXPECT_EQ(run.exitCode, 3) << run.out;
    EXPECT_NE(run.out.find("No JFS superblock at sector 64 of the partition at sector 2048 (" + path +
                           " partition 1): not changed\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(Count(run.out, "This partition[y,N]? "), 2u) << "each is asked for";
    EXPECT_EQ(Changes(disk), (std::vector<std::size_t>{StateAt(kStarts[1], 64)}));
}

// A mounted file system keeps its superblock in memory and may write it back over a
// change: a change to a mounted partition waits for a second "y" that says so. The
// partition taken for mounted here is the first one.
TEST_F(Zib, MountedPartitionNeedsASecondYes) {
    struct Case {
        std::string answers;
        bool mountedChanged;
    } cases[] = {{"y\nn\ny\n", false}, {"y\ny\ny\n", true}};
    for (Case& c : cases) {
        Write(pristine());
        testing_support::ScopedEnv disks("NALO_DISKS", path);
        std::FILE* in = fmemopen(c.answers.data(), c.answers.size(), "r");
        char program[] = "zib", standard[] = "-s";
        char* argv[] = {program, standard, nullptr};
        testing::internal::CaptureStdout();
        int code =
            zib::RunZib(2, argv, in, [](const std::string&, std::uint64_t start) { return start == kStarts[0]; });
        std::string out = testing::internal::GetCapturedStdout();
        std::fclose(in);
        EXPECT_EQ(code, 0) << out;
        EXPECT_EQ(Count(out, "The partition at sector 2048 (" + path + " partition 1) is mounted: write to it anyway[y,N]?\n"),
                  1u)
            << out;
        EXPECT_EQ(Count(out, "is mounted"), 1u) << "the other partition is asked once";
        std::vector<std::size_t> expected;
        if (c.mountedChanged) expected.push_back(StateAt(kStarts[0], 64));
        expected.push_back(StateAt(kStarts[1], 64));
        EXPECT_EQ(Changes(pristine()), expected) << c.answers;
    }
}

// Only a block device or a disk image is a disk: a FIFO would wait in the open forever.
TEST_F(Zib, RefusesWhatIsNoDisk) {
    std::string fifo = dir.file("fifo");
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here, so the
    // refusal has to come before such an open.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"-s"}}) {
        auto run = Run(arguments, "y\n", fifo);
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find("DosPhysicalDisk error: return code = 15\n"), std::string::npos) << run.out;
    }
}

// Answers piped for several partitions stay with their partitions: every JFS partition
// is asked for, a refusal comes after its answer, and only a partition answered "y" (and
// "y" again when it is mounted) changes. Here the first partition's superblock is
// damaged, the second is sound and the third (made type 0x35) is taken for mounted.
TEST_F(Zib, PipedAnswersStayWithTheirPartitions) {
    std::vector<std::uint8_t> disk = pristine();
    std::memcpy(&disk[(kStarts[0] + 64) * 512], "XXXX", 4);
    disk[446 + 16 * 2 + 4] = 0x35;
    struct Case {
        std::string answers;
        std::vector<int> changed;  // partitions, by index
        int exitCode;
    } cases[] = {
        {"y\nn\n", {}, 3},               // the refused one took the "y": the second is not changed
        {"y\nn\ny\nn\n", {}, 3},         // the mounted one is answered "n" the second time
        {"n\ny\nn\n", {1}, 0},
        {"n\nn\ny\ny\n", {2}, 0},
        {"y\ny\ny\ny\n", {1, 2}, 3},
        {"", {}, 0},
    };
    for (const Case& c : cases) {
        Write(disk);
        testing_support::ScopedEnv disks("NALO_DISKS", path);
        std::string answers = c.answers;
        std::FILE* in = fmemopen(answers.data(), answers.size() + 1, "r");
        char program[] = "zib", standard[] = "-s";
        char* argv[] = {program, standard, nullptr};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int code = zib::RunZib(2, argv, in, [](const std::string&, std::uint64_t start) { return start == kStarts[2]; });
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        std::fclose(in);
        EXPECT_EQ(code, c.exitCode) << c.answers << out << err;
        EXPECT_EQ(Count(out, "This partition[y,N]? " + path + " partition "), 3u) << c.answers << out;
        std::vector<std::size_t> expected;
        for (int index : c.changed) expected.push_back(StateAt(kStarts[index], 64));
        EXPECT_EQ(Changes(disk), expected) << c.answers << out;
    }
}

// The disk is opened read-only; a change reopens it for writing once per "y", for the
// sector it changes, and nothing else is ever opened for writing.
TEST_F(Zib, OpensForWritingOnlyAfterTheYes) {
    struct Case {
        std::vector<std::string> arguments;
        std::string answers;
        std::size_t writeOpens;
    } cases[] = {
        {{}, "", 0},
        {{"-s"}, "n\nn\n", 0},
        {{"-s"}, "n\ny\n", 1},
        {{"-r", path}, "y\ny\n", 2},
        {{"/srv"}, "y\ny\n", 0},
    };
    for (const Case& c : cases) {
        Write(pristine());
        std::string log = dir.file("opens.log");
        fs::remove(log);
        auto run = testing_support::RunProgram(
            ZIB_PATH, c.arguments, c.answers,
            {"NALO_DISKS=" + path, "LD_PRELOAD=" IO_WATCH_PATH, "NALO_OPEN_LOG=" + log,
             "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
        std::string opens = testing_support::ContentOf(log.c_str());
        EXPECT_EQ(Count(opens, "W "), c.writeOpens) << opens << run.out;
        EXPECT_EQ(Count(opens, "W " + path + "\n"), c.writeOpens) << "only the disk image, for the change";
        EXPECT_EQ(Changes(pristine()).size(), c.writeOpens) << run.out;
    }
}

// Odd command lines: each gives its code and its message, on standard error when it is
// an error, and none of them changes the disk.
TEST_F(Zib, CommandLines) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string printed;
        bool onError;
    } cases[] = {
        {{"/srv"}, 1, "\"/srv\" is no option and no disk (a disk device or a disk image): nothing changed\n", true},
        {{"-s", "/srv"}, 1, "\"/srv\" is no option and no disk", true},
        {{"-x"}, 1, "Unknown options -x\n", true},
        {{"--bogus"}, 1, "Unknown options --bogus\n", true},
        {{"/sr"}, 1, "\"/sr\" is no option and no disk", true},
        {{"-d3"}, 1, "Illegal disk number 3\n", true},
        {{"-d"}, 1, "Illegal disk number 0\n", true},
        {{"-d0"}, 1, "Illegal disk number 0\n", true},
        {{"-dx"}, 1, "\"x\" is no option and no disk", true},
        {{"-c", "-R"}, 1, "I don't set 2 flag together\n", true},
        {{"-d1", "other.img"}, 1, "Give one disk", true},
        {{"--", "-s"}, 1, "\"-s\" is no option and no disk", true},
        {{"-h"}, 1, "Usage ", false},
        {{"-?"}, 1, "Usage ", false},
        {{"--help"}, 0, "Usage ", false},
        {{"--version"}, 0, std::string("zib ") + NALO_SUITE_VERSION + "\n", false},
        {{"/D1", "-2"}, 0, "\tInfo from JFS Super Block\n", false},
        {{"--disk=1"}, 0, "\tInfo from JFS Super Block\n", false},
        {{"-d", "1"}, 0, "\tInfo from JFS Super Block\n", false},
        {{"1:"}, 0, "\tInfo from JFS Super Block\n", false},
        {{"/S", "--disk", "PATH"}, 0, "This partition[y,N]? PATH partition 1\nSkipping n\n", false},
        {{"PATH", "--standard"}, 0, "This partition[y,N]? PATH partition 2\nSkipping n\n", false},
    };
    for (Case& c : cases) {
        for (std::string& argument : c.arguments)
            if (argument == "PATH") argument = path;
        std::size_t at = c.printed.find("PATH");
        if (at != std::string::npos) c.printed.replace(at, 4, path);
        auto run = testing_support::RunProgramApart(ZIB_PATH, c.arguments, "n\nn\n", {"NALO_DISKS=" + path + ":" + path});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.front() << run.out << run.err;
        EXPECT_NE((c.onError ? run.err : run.out).find(c.printed), std::string::npos)
            << c.arguments.front() << "\nout:\n" << run.out << "\nerr:\n" << run.err;
        EXPECT_TRUE(Changes(pristine()).empty()) << c.arguments.front();
    }
}

// Extended partitions of the three types lead to their logical partitions, each asked
// for by the name the kernel gives it.
TEST(ZibDisks, ExtendedPartitionsOfEveryType) {
    testing_support::TempDir dir;
    const std::string disk = dir.file("disk.img");
    for (std::uint8_t type : {0x05, 0x0F, 0x85}) {
        extended_disk::Make(disk, type);
        auto report = testing_support::RunProgram(ZIB_PATH, {disk});
        EXPECT_EQ(report.exitCode, 0) << report.out;
        EXPECT_EQ(Count(report.out, "\tInfo from JFS Super Block\n"), 3u) << int{type} << report.out;
        auto asked = testing_support::RunProgram(ZIB_PATH, {"-s", disk}, "n\nn\ny\n");
        EXPECT_EQ(asked.exitCode, 0) << asked.out;
        for (const char* number : {" partition 1\n", " partition 5\n", " partition 6\n"})
            EXPECT_NE(asked.out.find(std::string("This partition[y,N]? ") + disk + number), std::string::npos)
                << int{type} << asked.out;
        std::vector<std::uint8_t> after = testing_support::ReadFileBytes(disk);
        EXPECT_EQ(after[(extended_disk::kStarts[2] + 64) * 512 + 0x28], 1) << "partition 6 changed";
        EXPECT_EQ(after[(extended_disk::kStarts[1] + 64) * 512 + 0x28], 0) << "partition 5 not";
    }
}

// The usage keeps the tool's lines as they are; what this platform adds follows them.
TEST(ZibUsage, KeepsItsLines) {
    const std::string lines = std::string("Zib - JFS superblock tool V1.2\n") + "Usage " ZIB_PATH " -dn -c -s [>file]\n" +
                              "Where, -d drive number n == Drive Number begining from 1(default 1)\n"
                              "          Drive number must be 2 maximum\n"
                              "       -c clear check (set reboot check to \"never\")\n"
                              "       -s starndart check (set reboot check to \"standart check\")\n"
                              "       -r repair check (set reboot check to \"repair check\")\n"
                              "       -2 use 2nd superblock\n";
    const std::string disk = fixtures::ImagePath("disk-mbr.img");
    auto asked = testing_support::RunProgramApart(ZIB_PATH, {"-h"}, "", {"NALO_DISKS=" + disk + ":" + disk});
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_EQ(asked.out.rfind(lines, 0), 0u) << asked.out;
    auto refused = testing_support::RunProgramApart(ZIB_PATH, {"-q"}, "", {"NALO_DISKS=" + disk + ":" + disk});
    EXPECT_EQ(refused.err.rfind("Unknown options -q\n" + lines, 0), 0u) << refused.err;
}
