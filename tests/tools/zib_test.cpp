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

#include "fixtures.h"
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
    EXPECT_EQ(Count(run.out, "This partition[y,N]?\n"), 2u);
    EXPECT_EQ(Count(run.out, "Fixing...\n"), 2u);
    std::vector<std::size_t> changed = Changes(pristine());
    // One byte per partition, because the state is a little-endian number whose upper bytes stay
    // zero. The list also proves that the primary copies at sector 64 were left alone.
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
    // Two answers are supplied though one question is expected: were the damaged partition asked
    // about as well, the spare "y" would confirm it and the count below would be 2.
    auto run = Run({"-s"}, "y\ny\n");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("No JFS superblock at sector 64 of the partition at sector 2048: not changed\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(Count(run.out, "This partition[y,N]?\n"), 1u) << "only the sound one is asked for";
    EXPECT_EQ(Changes(disk), (std::vector<std::size_t>{StateAt(kStarts[1], 64)}));
}

// A mounted file system keeps its superblock in memory and may write it back over a
// change: a change to a mounted partition waits for a second "y" that says so. The
// partition taken for mounted here is the first one.
TEST_F(Zib, MountedPartitionNeedsASecondYes) {
    // The answers are read in order: the first partition, its mounted warning, then the second
    // partition. With "y n y" the first is left alone and the second is still changed.
    struct Case {
        std::string answers;
        bool mountedChanged;
    } cases[] = {{"y\nn\ny\n", false}, {"y\ny\ny\n", true}};
    for (Case& c : cases) {
        // Each case starts from an unchanged disk; otherwise the second would inherit the first
        // one's writes.
        Write(pristine());
        testing_support::ScopedEnv disks("NALO_DISKS", path);
        // The stream reads straight from the string's buffer, so the string must outlive it. That
        // buffer is passed as writable memory, which is why the loop takes the case by non-const
        // reference.
        std::FILE* in = fmemopen(c.answers.data(), c.answers.size(), "r");
        char program[] = "zib", standard[] = "-s";
        char* argv[] = {program, standard, nullptr};
        testing::internal::CaptureStdout();
        int code =
            zib::RunZib(2, argv, in, [](const std::string&, std::uint64_t start) { return start == kStarts[0]; });
        std::string out = testing::internal::GetCapturedStdout();
        std::fclose(in);
        EXPECT_EQ(code, 0) << out;
        EXPECT_EQ(Count(out, "The partition at sector 2048 is mounted: write to it anyway[y,N]?\n"), 1u) << out;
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
