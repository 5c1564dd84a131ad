// The rescue program's access layer on a real volume held in memory, with the read that
// covers a chosen structure failing (code 23) or coming up short at it: each case gives
// the layer's code and the lines it prints.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dtree.h"
#include "file_extraction.h"
#include "iag.h"
#include "inode_listings.h"
#include "tree_rescue.h"
#include "fixtures.h"
#include "inode.h"
#include "memory_volume.h"
#include "rescue.h"
#include "rescue_access.h"
#include "test_support.h"
#include "xtree.h"

using testing_support::MemoryVolume;

namespace {

struct Outcome {
    std::uint32_t code = 0;
    std::string printed;
};

class RescueAccess : public ::testing::Test {
protected:
    void SetUp() override {
        answers = fmemopen(typed, sizeof typed - 1, "r");
        Fresh();
    }
    void TearDown() override { std::fclose(answers); }
    // A pristine volume and a run that has not yet chosen its superblock.
    void Fresh() {
        image.emplace(MemoryVolume::FromFile(fixtures::ImagePath("jfs-legacy.img")));
        r = rescue::Rescue{};
        r.device.read = [this](std::uint64_t offset, void* buffer, std::size_t length) {
            return image->readAt(offset, buffer, length);
        };
        std::rewind(answers);
        r.in = answers;
    }

    std::uint64_t InodeAt(std::uint32_t inode) {
        std::uint64_t address = 0;
        EXPECT_EQ(rescue::LocateInodeByMap(r, inode, address), 0u);
        return address;
    }
    std::uint64_t IagAt(std::uint32_t iag) {
        std::uint64_t address = 0;
        EXPECT_EQ(rescue::LocateIag(r, iag, address), 0u);
        return address;
    }

    char typed[16] = "4096\n65536\n";
    std::FILE* answers = nullptr;
    std::optional<MemoryVolume> image;
    rescue::Rescue r;
};

}  // namespace

TEST_F(RescueAccess, ReadFailures) {
    struct Case {
        const char* what;
        std::function<std::uint64_t()> where;
        bool shorten;
        std::function<Outcome()> act;
        std::uint32_t code;
        std::string printed;
    };
    auto superblockChoice = [this] {
        testing::internal::CaptureStdout();
        rescue::ChooseSuperblock(r);
        Outcome outcome{r.geometry.manualGeometry ? 1u : 0u, testing::internal::GetCapturedStdout()};
        EXPECT_EQ(r.geometry.blockSize, 4096) << outcome.printed;
        return outcome;
    };
    auto inodeRead = [this](std::uint32_t inode) {
        return [this, inode] {
            std::vector<std::uint8_t> bytes;
            testing::internal::CaptureStdout();
            std::uint32_t code = rescue::ReadInode(r, inode, bytes);
            return Outcome{code, testing::internal::GetCapturedStdout()};
        };
    };
    auto iagLocation = [this] {
        std::uint64_t address = 0;
        testing::internal::CaptureStdout();
        std::uint32_t code = rescue::LocateIag(r, 0, address);
        return Outcome{code, testing::internal::GetCapturedStdout()};
    };
    auto deviceRead = [this] {
        std::vector<std::uint8_t> bytes(4096);
        testing::internal::CaptureStdout();
        std::uint32_t code = rescue::ReadVolume(r, 0x10000, 4096, bytes.data());
        return Outcome{code, testing::internal::GetCapturedStdout()};
    };
    const std::uint32_t root = 2;
    const Case cases[] = {
        {"primary superblock", [] { return std::uint64_t{0x8000}; }, false, superblockChoice, 0,
         "Internal Error: devices(396): read rc 23 \nError reading primary superblock\n"},
        {"primary superblock short", [] { return std::uint64_t{0x8000}; }, true, superblockChoice, 0,
         "Error reading primary superblock\n"},
        {"a device read", [] { return std::uint64_t{0x10000}; }, false, deviceRead, 23,
         "Internal Error: devices(396): read rc 23 \n"},
        {"a device read short", [] { return std::uint64_t{0x10800}; }, true, deviceRead, rescue::kAccessFailed, ""},
        {"the fileset inode", [] { return std::uint64_t{0xB000 + 16 * 512}; }, false, iagLocation,
         rescue::kAccessFailed, "Internal Error: devices(396): read rc 23 \nIAG: Error reading inode rc=1\n"},
        // The scan of the volume stops at the root's extent, before the same unreadable page;
        // asked for an inode of no extent it reads on and ends there.
        {"the IAG page, then the scan finds the inode", [this] { return IagAt(0); }, false, inodeRead(root), 0,
         "Internal Error: devices(396): read rc 23 \n"},
        {"the IAG page, then the scan ends at it", [this] { return IagAt(0); }, false, inodeRead(3000),
         rescue::kIagNotFound,
         "Internal Error: devices(396): read rc 23 \nInternal Error: devices(396): read rc 23 \n"
         "file: error reading inode inum:256 135168\n Not Find!!! 3000 "},
        {"the inode itself", [this] { return InodeAt(root); }, false, inodeRead(root), rescue::kAccessFailed,
         "Internal Error: devices(396): read rc 23 \n"},
    };
    for (const Case& c : cases) {
        Fresh();
        testing::internal::CaptureStdout();
        rescue::ChooseSuperblock(r);
        testing::internal::GetCapturedStdout();
        std::uint64_t offset = c.where();
        if (c.shorten) image->shortenAt(offset);
        else image->failAt(offset);
        Outcome outcome = c.act();
        EXPECT_EQ(outcome.code, c.code) << c.what;
        EXPECT_EQ(outcome.printed, c.printed) << c.what;
    }
}

TEST_F(RescueAccess, BothSuperblocksUnreadableAskForTheGeometry) {
    image->failAt(0x8000);
    image->failAt(0xF000);
    testing::internal::CaptureStdout();
    rescue::ChooseSuperblock(r);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Error reading secondary superblock\nBlock size (in bytes 512/1024/2048/4096)\n?"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(r.geometry.manualGeometry);
    EXPECT_EQ(r.geometry.totalBlocks, 65536u);
}

// The block size decides the logarithm: a stored one that matches it only in its low
// five bits (negative, or past 31) would shift every address astray.
TEST_F(RescueAccess, StoredLogarithmOfTheBlockSizeIsNotTrusted) {
    for (std::uint16_t stored : {std::uint16_t{0xA30C}, std::uint16_t{44}}) {
        Fresh();
        image->put<std::uint16_t>(0x8014, stored);
        testing::internal::CaptureStdout();
        rescue::ChooseSuperblock(r);
        std::vector<std::uint8_t> root;
        EXPECT_EQ(rescue::ReadInode(r, 2, root), 0u) << stored;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.geometry.l2BlockSize, 12) << stored;
    }
}

namespace {

// The first extent of a file whose extent tree is its root alone.
jfs::Xad FirstExtent(rescue::Rescue& r, std::uint32_t inode) {
    std::vector<std::uint8_t> image;
    EXPECT_EQ(rescue::ReadInode(r, inode, image), 0u);
    auto root = jfs::XtreeNode::Open(jfs::TreeRootOf(platform::ByteView(image.data(), image.size())));
    EXPECT_TRUE(root && root->leaf());
    return *root->entry(jfs::XtreeNode::kFirstEntry);
}

}  // namespace

// A copy that stops on a read error keeps what was read: never the inode's size or
// dates, which would make a file of zeros look restored; the failure is said and
// counted. The same in the tree rescue's copy and in the single-file copy (/G).
// A copy cut short by a read error keeps what was read, as NAME.incomplete.
TEST_F(RescueAccess, CopyStoppedByAReadErrorKeepsOnlyWhatWasRead) {
    const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-legacy.img");
    const fixtures::Entry* file = manifest.find("/big/few-mib.bin");
    struct Case {
        const char* what;
        std::function<void()> copy;
        const char* written;
    } cases[] = {
        {"tree rescue",
         [&] {
             r.nameBuffer = "copy.bin";
             rescue::GetXtree(r, file->inode);
         },
         "copy.bin.incomplete"},
        {"/G", [&] { rescue::FindFile(r, file->path); }, "few-mib.bin.incomplete"},
    };
    for (const Case& c : cases) {
        Fresh();
        rescue::ChooseSuperblock(r);
        jfs::Xad extent = FirstExtent(r, file->inode);
        ASSERT_GT(extent.length, 64u);
        image->failAt((extent.address + 64) * 4096);

        testing_support::TempDir dir;
        std::vector<char> saved(4096);
        ASSERT_NE(getcwd(saved.data(), saved.size()), nullptr);
        ASSERT_EQ(chdir(dir.file("").c_str()), 0);
        testing::internal::CaptureStderr();
        c.copy();
        std::string errors = testing::internal::GetCapturedStderr();
        struct stat info {};
        bool written = stat(c.written, &info) == 0;
        std::string whole = std::string(c.written).substr(0, std::strlen(c.written) - std::strlen(".incomplete"));
        bool wholeNamed = access(whole.c_str(), F_OK) == 0;
        ASSERT_EQ(chdir(saved.data()), 0);
        EXPECT_FALSE(wholeNamed) << c.what << ": a copy cut short never keeps the file's own name";

        ASSERT_TRUE(written) << c.what;
        EXPECT_NE(errors.find("GetXtreeXAD: Error read rc="), std::string::npos) << c.what << errors;
        EXPECT_EQ(info.st_size, 64 * 4096) << c.what << ": the blocks before the error, nothing after";
        EXPECT_NE(info.st_mtime, file->mtime) << c.what << ": a stopped copy does not look restored";
        EXPECT_EQ(r.failures, 1u) << c.what;
    }
}

// The blocks of a long extent go in runs of many blocks; a bad block inside a run, at
// its first block or past the first run, still keeps every block before it, with the
// volume's bytes, and says the error once, as a copy block by block does.
TEST_F(RescueAccess, ReadErrorInsideALongRunKeepsTheBytesBeforeIt) {
    const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-legacy.img");
    const fixtures::Entry* file = manifest.find("/big/few-mib.bin");
    for (std::uint64_t bad : {std::uint64_t{1}, std::uint64_t{64}, std::uint64_t{256}, std::uint64_t{300}}) {
        Fresh();
        testing::internal::CaptureStdout();
        rescue::ChooseSuperblock(r);
        jfs::Xad extent = FirstExtent(r, file->inode);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(extent.offset, 0u);
        ASSERT_GT(extent.length, 300u);
        image->failAt((extent.address + bad) * 4096 + 100);

        testing_support::TempDir dir;
        std::vector<char> saved(4096);
        ASSERT_NE(getcwd(saved.data(), saved.size()), nullptr);
        ASSERT_EQ(chdir(dir.file("").c_str()), 0);
        r.nameBuffer = "copy.bin";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        rescue::GetXtree(r, file->inode);
        std::string errors = testing::internal::GetCapturedStderr();
        std::string printed = testing::internal::GetCapturedStdout();
        std::vector<std::uint8_t> kept = testing_support::ReadFileBytes("copy.bin.incomplete");
        ASSERT_EQ(chdir(saved.data()), 0);

        EXPECT_NE(errors.find("GetXtreeXAD: Error read rc=1\n"), std::string::npos) << bad << errors;
        EXPECT_EQ(printed.find("Internal Error: devices(396): read rc 23 \n"),
                  printed.rfind("Internal Error: devices(396): read rc 23 \n"))
            << bad << ": the bad block is said once\n" << printed;
        ASSERT_EQ(kept.size(), bad * 4096) << bad;
        const auto* first = image->bytes().data() + extent.address * 4096;
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), first)) << bad << ": the volume's bytes before the bad block";
        EXPECT_EQ(r.failures, 1u) << bad;
    }
}

// A directory whose inode or tree pages cannot be read loses what it holds: the rescue
// says so and counts it, so the exit code tells the run was not whole.
TEST_F(RescueAccess, UnreadableDirectoryIsCounted) {
    const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-legacy.img");
    const std::uint32_t wide = manifest.find("/wide")->inode;
    auto firstChildPage = [this](std::uint32_t directory) {
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(rescue::ReadInode(r, directory, bytes), 0u);
        auto root = jfs::DtreeNode::OpenRoot(jfs::TreeRootOf(platform::ByteView(bytes.data(), bytes.size())));
        EXPECT_TRUE(root && !root->leaf()) << "a directory with pages of its own";
        return root->childOf(*root->entrySlot(0))->address * 4096;
    };
    struct Case {
        const char* what;
        std::function<std::uint64_t()> where;
        std::string printed;
    } cases[] = {
        {"its inode", [&] { return InodeAt(wide); }, "getfile: error reading inode " + std::to_string(wide) + "\n"},
        {"a page of its tree", [&] { return firstChildPage(wide); },
         "File:  Error reading dtree node " + std::to_string(wide) + "\n"},
    };
    for (const Case& c : cases) {
        Fresh();
        testing::internal::CaptureStdout();
        rescue::ChooseSuperblock(r);
        r.settings.printOnly = 1;
        image->failAt(c.where());
        rescue::getfile(r, wide);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(c.printed), std::string::npos) << c.what << printed;
        EXPECT_EQ(r.failures, 1u) << c.what;
    }
}

// Inodes the map cannot locate are found through one scan of the volume per run, never
// one scan per inode: with a damaged map page, and with the geometry typed in.
TEST_F(RescueAccess, OneScanAnswersEveryInodeTheMapCannot) {
    const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-legacy.img");
    const std::uint64_t scanSteps = image->bytes().size() / 512;
    struct Case {
        const char* what;
        bool typedGeometry;
        std::function<void()> act;
        std::string listed;
    } cases[] = {
        {"a damaged map page, the tree printed", false, [this] { rescue::getfile(r, 2); }, "\tleaf.txt\t"},
        {"typed geometry, the directory search", true, [this] { rescue::SearchDirectories(r); }, "\t DIR"},
        {"typed geometry, the undelete listing", true, [this] { rescue::Undelete(r); }, "Total "},
        {"a damaged map page, the listing that restores every file (/J /U=*)", false,
         [this] {
             testing_support::TempDir into;
             std::vector<char> saved(4096);
             ASSERT_NE(getcwd(saved.data(), saved.size()), nullptr);
             ASSERT_EQ(chdir(into.file("").c_str()), 0);
             r.settings.printOnly = 0;
             r.settings.undeleteParent = 1;
             rescue::ListInodes(r);
             ASSERT_EQ(chdir(saved.data()), 0);
         },
         "Total "},
    };
    for (const Case& c : cases) {
        Fresh();
        r.settings.printOnly = 1;
        r.settings.searchDirs = 1;
        if (c.typedGeometry) {  // both superblock copies damaged
            image->put<std::uint32_t>(0x8000, 0);
            image->put<std::uint32_t>(0xF000, 0);
        }
        testing::internal::CaptureStdout();
        rescue::ChooseSuperblock(r);
        if (!c.typedGeometry) {
            // The extent of /deep and the files next to it: no longer in the map.
            std::uint32_t deep = manifest.find("/deep")->inode;
            image->put<std::uint32_t>(
                IagAt(0) + jfs::Iag::kInodeExtentsAt + jfs::Iag::kExtentDescriptorSize * (deep / 32), 0);
        }
        const std::uint64_t before = image->reads();
        c.act();
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.geometry.manualGeometry, c.typedGeometry) << c.what;
        EXPECT_NE(printed.find(c.listed), std::string::npos) << c.what;
        EXPECT_LT(image->reads() - before, 2 * scanSteps) << c.what;
    }
}

// A drive refuses a request beyond its end with the device layer's message and 87; an
// image file that ends early gives 1.
TEST_F(RescueAccess, RequestsBeyondTheEnd) {
    rescue::ChooseSuperblock(r);
    const std::uint64_t end = image->bytes().size();
    std::vector<std::uint8_t> bytes(4096);
    for (bool drive : {true, false}) {
        r.device.blockDevice = drive;
        testing::internal::CaptureStdout();
        std::uint32_t code = rescue::ReadVolume(r, end - 512, 4096, bytes.data());
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, drive ? 87u : 1u);
        EXPECT_EQ(printed, drive ? "Internal error: devices(535): too many sectors to r/w\n" : "");
    }
}
