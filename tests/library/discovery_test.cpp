// Partition discovery on whole-disk images made by sfdisk, file-system answers for volume
// paths, and content types from first bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "disk_partitions.h"
#include "fixtures.h"
#include "path_volume.h"
#include "tessel.h"
#include "test_support.h"

using testing_support::ScopedEnv;

namespace {

// Holds the part of a PartitionEntry that the tests compare. The name is kept as a std::string, so
// the defaulted equality compares text, not addresses, and whole vectors can be checked in one
// expectation.
struct Listed {
    uint32_t disk, index;
    uint64_t start;
    std::string name;
    bool operator==(const Listed&) const = default;
};

// Gives JFSScan a full-sized array and converts the entries it counted. The list is built whatever
// the return code is, because a scan can fail for one disk and still list others. The code is
// handed out separately when the caller asks for it.
std::vector<Listed> Scan(uint32_t* code = nullptr) {
    std::vector<PartitionEntry> entries(JFSSCAN_MAX_ENTRIES);
    uint32_t count = 0;
    uint32_t rc = JFSScan(entries.data(), &count);
    if (code) *code = rc;
    std::vector<Listed> listed;
    for (uint32_t i = 0; i < count; ++i)
        listed.push_back({entries[i].diskNumber, entries[i].partitionIndex, entries[i].partitionStart,
                          entries[i].fileSystemName});
    return listed;
}

// Takes the expected start sector from the image's manifest, so the tests hold no sector numbers
// of their own. The first partition with that file system wins, and 0 means that the manifest
// lists none.
uint64_t StartOf(const char* disk, const char* fileSystem) {
    for (const auto& p : fixtures::LoadManifest(disk).raw.at("partitions"))
        if (p.at("file_system") == fileSystem) return p.at("start_sector").get<uint64_t>();
    return 0;
}

}  // namespace

TEST(Discovery, MbrAndGptDisksListTheirJfsAndNtfsPartitions) {
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    std::string mbr = fixtures::ImagePath("disk-mbr.img"), gpt = fixtures::ImagePath("disk-gpt.img");
    // The list is separated by colons. Disk numbers in the answers count from 1 in this order, so
    // the MBR image is disk 1 and the GPT image disk 2.
    ScopedEnv disks("NALO_DISKS", mbr + ":" + gpt);
    // Starts non-zero so that the check for 0 proves that the scan's own answer was stored.
    uint32_t code = 1;
    std::vector<Listed> listed = Scan(&code);
    EXPECT_EQ(code, 0u);
    // The two tables index differently: on the MBR disk the first partition has index 0, on the
    // GPT disk index 1. Order matters too, since the vectors are compared element by element.
    std::vector<Listed> expected = {
        {1, 0, StartOf("disk-mbr.img", "JFS"), "JFS"},
        {1, 2, StartOf("disk-mbr.img", "NTFS"), "NTFS"},  // the FAT partition between them counts
        {2, 1, StartOf("disk-gpt.img", "JFS"), "JFS"},
        {2, 2, StartOf("disk-gpt.img", "NTFS"), "NTFS"},
    };
    ASSERT_EQ(listed, expected);

    // The locale belongs to the whole process and stays set for tests that run after this one. A
    // system without it returns null, which ends the test here.
    ASSERT_TRUE(std::setlocale(LC_ALL, "C.UTF-8"));
    std::vector<PartitionEntry> entries(JFSSCAN_MAX_ENTRIES);
    uint32_t count = 0;
    JFSScan(entries.data(), &count);
    for (uint32_t i = 0; i < count; ++i) {
        // The context starts zeroed and gets just the scanned entry. With a null drive name,
        // JFSOpen has to find the volume from that entry alone.
        VolumeContext volume {};
        volume.partition = entries[i];
        ASSERT_EQ(JFSOpen(nullptr, &volume), 0u) << i;
        FileEntry root[16];
        // Goes in as the room in the array and comes back as the number of entries filled, so it
        // must be set anew for each volume.
        uint32_t listedRoot = 16;
        EXPECT_EQ(JFSReadDir(&volume, root, 2, 0, &listedRoot, 0, 1), 0u) << i;
        EXPECT_GE(listedRoot, 8u) << "partition " << i << " lists its root";
        JFSClose(&volume);
    }
}

TEST(Discovery, DamagedTablesKeepWhatWasFound) {
    testing_support::TempDir dir;
    std::string source = fixtures::ImagePath("disk-mbr.img");
    const auto& manifest = fixtures::LoadManifest("disk-mbr.img");
    // The sector of the first extended boot record. The JFS partition lies before it and the NTFS
    // partition behind it, inside the extended partition.
    uint64_t extended = manifest.raw.at("extended_start_sector").get<uint64_t>();
    struct Case {
        const char* what;
        // The first byte that is lost. Cutting at a sector's number times 512 keeps the sectors
        // before it and makes that sector the first unreadable one. In the second case the JFS
        // partition is still whole on the disk, yet the expected list is empty.
        uint64_t truncateAt;  // bytes
        std::vector<Listed> expected;
    } cases[] = {
        {"first extended boot record unreadable", extended * 512, {{1, 0, StartOf("disk-mbr.img", "JFS"), "JFS"}}},
        {"a partition's first sector unreadable", StartOf("disk-mbr.img", "NTFS") * 512, {}},
    };
    for (const Case& c : cases) {
        std::string copy = dir.file("disk.img");
        // The same file name serves both passes, so the copy must replace the one that the
        // previous pass cut short.
        std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(truncate(copy.c_str(), static_cast<off_t>(c.truncateAt)), 0);
        ScopedEnv disks("NALO_DISKS", copy);
        // Capturing has to begin before the scan and be fetched in the same pass, or the next pass
        // would start a second capture on top of it.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Scan(), c.expected) << c.what;
        std::string printed = testing::internal::GetCapturedStdout();
        // The whole output is compared, so exactly one message may be printed. Its 87 is the
        // platform's code for a parameter that is not valid.
        if (c.expected.empty()) {
            EXPECT_EQ(printed, "AbsRead Error rc=87\n") << c.what;
        }
    }
}

TEST(Discovery, ADiskThatCannotBeOpenedHidesNoneAfterIt) {
    std::string mbr = fixtures::ImagePath("disk-mbr.img");
    // The missing disk comes first and still uses up number 1, which is why the partitions of the
    // good disk are expected under disk 2.
    ScopedEnv disks("NALO_DISKS", "/nonexistent/card-reader.img:" + mbr);
    uint32_t code = 0;
    std::vector<Listed> listed = Scan(&code);
    EXPECT_EQ(code, ERROR_FILE_NOT_FOUND) << "the unopenable disk's code is still the answer";
    std::vector<Listed> expected = {{2, 0, StartOf("disk-mbr.img", "JFS"), "JFS"},
                                    {2, 2, StartOf("disk-mbr.img", "NTFS"), "NTFS"}};
    EXPECT_EQ(listed, expected);
}

// DOS's two extended types and Linux's lead to the logical partitions alike.
TEST(Discovery, EveryExtendedTypeLeadsToTheChain) {
    testing_support::TempDir dir;
    // The partition table starts at byte 446, an entry takes 16 bytes and the type is byte 4 of an
    // entry, so the second entry's type is at byte 466.
    constexpr long kSecondPrimaryType = 446 + 16 + 4;
    for (unsigned char type : {0x05, 0x0F, 0x85}) {
        std::string copy = dir.file("disk.img");
        std::filesystem::copy_file(fixtures::ImagePath("disk-mbr.img"), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        // Update mode changes the one byte in place; a plain write mode would empty the image
        // first.
        FILE* file = std::fopen(copy.c_str(), "r+b");
        std::fseek(file, kSecondPrimaryType, SEEK_SET);
        std::fputc(type, file);
        std::fclose(file);
        ScopedEnv disks("NALO_DISKS", copy);
        std::vector<Listed> expected = {{1, 0, StartOf("disk-mbr.img", "JFS"), "JFS"},
                                        {1, 2, StartOf("disk-mbr.img", "NTFS"), "NTFS"}};
        EXPECT_EQ(Scan(), expected) << int(type);
        // The layout also holds the FAT partition, which the scan leaves out. Its three entries
        // are numbers 1, 5 and 6, as logical partitions count from 5, so the last one proves that
        // the chain was followed to its end.
        partitions::DiskLayout layout;
        ASSERT_EQ(partitions::ReadDiskLayout(copy, layout), 0u);
        ASSERT_EQ(layout.partitions.size(), 3u) << int(type);
        EXPECT_EQ(layout.partitions[2].number, 6u) << int(type);
    }
}

TEST(Discovery, DriveAnswers) {
    struct Case {
        std::string drive;
        // 1 stands for a file system the library reads, 0 for a volume with another one, and 3 for
        // a path that leads to no volume, which includes a drive letter.
        uint32_t answer;
    } cases[] = {
        {fixtures::ImagePath("jfs-legacy.img"), 1},
        {fixtures::ImagePath("ntfs-512.img"), 1},
        {testing_support::SmallVolume("ext4.img"), 0},
        {testing_support::SmallVolume("fat.img"), 0},
        {"/nonexistent/volume.img", 3},
        {"C:", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(JFSDrive(c.drive.c_str()), c.answer) << c.drive;
}

TEST(ContentType, FirstBytesDecide) {
    struct Case {
        const char* what;
        // The vector's size is passed as the data length. Nine bytes are refused even though they
        // start like an executable, while ten are enough to be judged.
        std::vector<unsigned char> data;
        uint32_t code;
        const char* text;
    } cases[] = {
        {"nine bytes", {'M', 'Z', 0, 0, 0, 0, 0, 0, 0}, JTE_INTERNAL_ERROR, ""},
        {"executable that looks like more", {'M', 'Z', 'R', 'a', 'r', '!', 'P', 'K', 3, 4}, 0x10, "Exe or Dll"},
        {"rar", {'R', 'a', 'r', '!', 0x1A, 7, 0, 0, 0, 0}, 1, "Rar"},
        {"zip", {'P', 'K', 3, 4, 20, 0, 0, 0, 0, 0}, 2, "Zip"},
        {"empty zip's end record", {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0}, 0, ""},
        {"riff", {'R', 'I', 'F', 'F', 0xFF, 0xFF, 'A', 'V', 'I', ' '}, 0x10000, "Video"},
        {"audio", {0x9A, 0x98, 0xB0, 1, 2, 3, 4, 5, 6, 7}, 0x20000, "Audio"},
        {"a zero byte inside the signature", {'R', 'a', 0, '!', 1, 1, 1, 1, 1, 1}, 0, ""},
        {"nothing known", {'h', 'e', 'l', 'l', 'o', ' ', 't', 'e', 'x', 't'}, 0, ""},
    };
    for (const Case& c : cases) {
        // Starts filled so that the cases expecting "" prove that the text is cleared, even on an
        // error. Eleven bytes hold the longest answer, "Exe or Dll", with its ending zero.
        char text[11] = "stale";
        EXPECT_EQ(JFSType(c.data.data(), text, static_cast<uint32_t>(c.data.size())), c.code) << c.what;
        EXPECT_STREQ(text, c.text) << c.what;
    }
}

TEST(Discovery, GptFallsBackOnItsBackupHeaderAndRefusesAbsurdOnes) {
    testing_support::TempDir dir;
    std::string copy = dir.file("gpt.img");
    struct Case {
        const char* what;
        // Counted from the start of the disk. The primary header is in the second sector, at 512,
        // and within it the entry count is at byte 80 and the entry size at byte 84.
        uint64_t at;
        // Numbers are stored low byte first: the count becomes 0x7FFFFFFF and the entry size 129,
        // which does not divide 512.
        std::vector<unsigned char> bytes;
        std::size_t listed;
    } cases[] = {
        {"primary header damaged", 512, {'X'}, 2},
        {"entry count beyond reason", 512 + 80, {0xFF, 0xFF, 0xFF, 0x7F}, 2},  // the backup still answers
        {"entry size not a divisor of the sector", 512 + 84, {0x81, 0, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage of one from adding to that of the next.
        std::filesystem::copy_file(fixtures::ImagePath("disk-gpt.img"), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        FILE* file = std::fopen(copy.c_str(), "r+b");
        std::fseek(file, static_cast<long>(c.at), SEEK_SET);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
        std::fclose(file);
        ScopedEnv disks("NALO_DISKS", copy);
        EXPECT_EQ(Scan().size(), c.listed) << c.what;
    }
}

TEST(Discovery, StopsFillingAtTheApplicationsRoom) {
    std::string disk = fixtures::ImagePath("disk-mbr.img");
    std::string many = disk;
    for (int i = 1; i < 40; ++i) many += ":" + disk;  // 80 partitions in all
    ScopedEnv disks("NALO_DISKS", many);
    // The eight entries beyond the limit are a guard area: a scan that ran too far would write
    // there instead of past the vector.
    std::vector<PartitionEntry> entries(JFSSCAN_MAX_ENTRIES + 8);
    // The fill pattern makes an untouched entry recognisable, as its disk number then reads
    // 0xABABABAB.
    std::memset(entries.data(), 0xAB, entries.size() * sizeof(PartitionEntry));
    uint32_t count = 0;
    // Running out of room is not an error: the scan answers 0 and the remaining partitions are
    // left out.
    EXPECT_EQ(JFSScan(entries.data(), &count), 0u);
    EXPECT_EQ(count, static_cast<uint32_t>(JFSSCAN_MAX_ENTRIES));
    EXPECT_EQ(entries[JFSSCAN_MAX_ENTRIES].diskNumber, 0xABABABABu) << "nothing written past the room";
    // Each disk gives two entries, so disk 32 supplies entries 62 and 63, the last ones that fit.
    EXPECT_EQ(entries[JFSSCAN_MAX_ENTRIES - 1].diskNumber, 32u);
}

// Partition N of a whole-disk image, numbered as lsblk numbers them, opens through the
// library; what cannot be opened says why.
TEST(PathPartitions, EveryPartitionOfAWholeDiskOpensByItsNumber) {
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    struct Case {
        const char* disk;
        std::uint32_t number;
        std::uint32_t code;        // of choosing it, then of opening it
        const char* fileSystem;    // of the entry, "" when none is chosen
    } cases[] = {
        {"disk-mbr.img", 1, 0, "JFS"},
        {"disk-mbr.img", 5, ERROR_NOT_DOS_DISK, ""},  // FAT
        {"disk-mbr.img", 6, 0, "NTFS"},
        {"disk-mbr.img", 2, ERROR_INVALID_PARAMETER, ""},  // the extended partition holds no volume
        {"disk-gpt.img", 1, 0, "JFS"},
        {"disk-gpt.img", 2, 0, "NTFS"},
        {"disk-gpt.img", 3, ERROR_INVALID_PARAMETER, ""},
        {"jfs-legacy.img", 1, ERROR_INVALID_PARAMETER, ""},  // a volume, not a disk
    };
    for (const Case& c : cases) {
        std::string path = fixtures::ImagePath(c.disk);
        std::string what = std::string(c.disk) + " " + std::to_string(c.number);
        VolumeContext volume{};
        // The number here is the partition's own, not the index that a scan reports: NTFS on the
        // MBR disk is number 6 here but index 2 there.
        tessel::PathVolumeResult opened = tessel::OpenPathVolume(path, c.number, &volume);
        EXPECT_EQ(opened.code, c.code) << what << ": " << opened.message;
        // A refused partition must leave no name in the context, even when, as with FAT, the
        // partition does exist.
        EXPECT_STREQ(volume.partition.fileSystemName, c.fileSystem) << what;
        if (c.code == 0) {
            FileEntry entries[4];
            uint32_t count = 4;
            EXPECT_EQ(JFSReadDir(&volume, entries, 2, 0, &count, 0, 1), 0u) << what;
            EXPECT_GT(count, 0u) << what;
        } else {
            EXPECT_FALSE(opened.message.empty()) << what;
        }
        // Runs for refused partitions too, so closing a context that was never opened has to be
        // harmless.
        JFSClose(&volume);
    }
}

TEST(PathPartitions, AWholeDiskWithoutANumberListsItsPartitions) {
    std::string path = fixtures::ImagePath("disk-mbr.img");
    VolumeContext volume{};
    // Without a number a whole disk is not opened. The answer is an error whose message lists the
    // numbers to choose from, FAT included as "other".
    tessel::PathVolumeResult opened = tessel::OpenPathVolume(path, std::nullopt, &volume);
    EXPECT_TRUE(opened.wholeDisk);
    EXPECT_EQ(opened.code, ERROR_NOT_DOS_DISK);
    for (const char* line : {"--partition 1   JFS", "--partition 5   other", "--partition 6   NTFS"})
        EXPECT_NE(opened.message.find(line), std::string::npos) << opened.message;
    JFSClose(&volume);
    VolumeContext single{};
    // A path that is itself a volume needs no number, so the same call opens it directly.
    EXPECT_EQ(tessel::OpenPathVolume(fixtures::ImagePath("jfs-legacy.img"), std::nullopt, &single).code, 0u);
    JFSClose(&single);
}
