// A listing on a failing disk: with a read error at each page that a listing of the
// whole tree reads, on a committed JFS and NTFS volume, every folder whose listing lost
// or changed an entry says so with a code, and every folder whose listing is whole keeps
// result 0. The recovery tree's reading, the walk that nalo --list prints and the save of
// a tree all hear it; on a volume cut short nalo --list --recovery exits 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "copy_job.h"
#include "directory_records.h"
#include "fixtures.h"
#include "result_codes.h"
#include "run_program.h"
#include "tessel.h"
#include "test_support.h"
#include "volume_helpers.h"

namespace fs = std::filesystem;
using namespace nalo;

namespace {

const bool kUtf8Locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
constexpr std::uint64_t kPage = 4096;

// The device under the opened volume: records the pages read, fails those chosen.
struct FailingDisk {
    ReadSectorsFn original = nullptr;
    std::set<std::uint64_t> failing;
    std::set<std::uint64_t> read;
};
FailingDisk disk;

std::uint32_t ReadFromFailingDisk(VolumeContext* volume, std::uint64_t offset, std::uint32_t length, void* buffer,
                                  std::uint32_t reserved) {
    for (std::uint64_t page = offset / kPage; length != 0 && page <= (offset + length - 1) / kPage; ++page) {
        disk.read.insert(page);
        if (disk.failing.count(page) != 0) return ERROR_CRC;
    }
    return disk.original(volume, offset, length, buffer, reserved);
}

struct Folder {
    std::uint32_t inode = 0;
    std::vector<std::string> entries;  // each entry's fields as one text
    std::uint32_t code = 0;
};
using Tree = std::map<std::string, Folder>;  // by path, "/" for the root

std::string Fields(const FileRecord& record) {
    auto date = [](const DateTime& d) {
        return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day) + " " +
               std::to_string(d.hours) + ":" + std::to_string(d.minutes) + ":" + std::to_string(d.seconds);
    };
    return record.fileName + "|" + std::to_string(record.inode) + "|" + std::to_string(record.size) + "|" +
           std::to_string(record.attributes) + "|" + std::to_string(record.eaSize) + "|" + date(record.lastWrite) +
           "|" + date(record.lastAccess) + "|" + date(record.creation) + "|" + date(record.birth);
}

// Every folder the recovery tree's reading reaches from the root.
void ListFolder(VolumeContext* volume, std::uint32_t inode, const std::string& path, Tree& tree, int depth) {
    if (depth > kMaxTreeDepth || tree.count(path) != 0) return;
    Folder& folder = tree[path];
    folder.inode = inode;
    std::vector<FileRecord> records = ReadDirectoryRecords(volume, inode, &folder.code);
    for (const FileRecord& record : records) folder.entries.push_back(Fields(record));
    for (const FileRecord& record : records)
        if (record.isDirectory() && record.inode <= UINT32_MAX)
            ListFolder(volume, static_cast<std::uint32_t>(record.inode), path + record.fileName + "/", tree, depth + 1);
}

Tree ListTree(VolumeContext* volume) {
    Tree tree;
    ListFolder(volume, 2, "/", tree, 0);
    return tree;
}

class ListingOnAFailingDisk : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(kUtf8Locale);
        TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
        folder_ = fs::temp_directory_path() / ("nalo-failing-" + std::to_string(getpid()));
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Opens the image with reads through the failing disk; nothing fails yet.
    void open(testing_support::OpenVolume& volume) {
        ASSERT_EQ(volume.open(fixtures::ImagePath(GetParam())), 0u);
        disk.original = volume.get()->readSectors;
        volume.get()->readSectors = ReadFromFailingDisk;
        disk.failing.clear();
    }

    // A save of the folder's tree: never complete, and the folder among its failures.
    void expectSaveFails(VolumeContext* volume, const std::string& path, const Folder& lost) {
        fs::create_directories(folder_);
        SaveItem item{lost.inode, path == "/" ? std::string("root") : fs::path(path).parent_path().filename().string(),
                      0, true, {}, {}};
        CopyJob job(volume, 0, folder_.string(), {item}, true);
        SaveOutcome outcome = job.CopyFiles();
        EXPECT_FALSE(outcome.complete()) << path;
        bool named = false;
        for (const SaveFailure& failure : outcome.failures) named = named || failure.code == lost.code;
        EXPECT_TRUE(named) << path << " is not among the save's failures";
        fs::remove_all(folder_);
    }

    fs::path folder_;
};

TEST_P(ListingOnAFailingDisk, EveryFolderThatLostAnEntrySaysSo) {
    Tree intact;
    std::set<std::uint64_t> pages;
    {
        testing_support::OpenVolume volume;
        open(volume);
        disk.read.clear();
        intact = ListTree(volume.get());
        pages = disk.read;
    }
    for (const auto& [path, folder] : intact) ASSERT_EQ(folder.code, 0u) << path << " of the intact volume";
    ASSERT_GT(intact.size(), 5u);

    int pagesThatLostEntries = 0;
    std::set<std::string> saved;
    for (std::uint64_t page : pages) {
        testing_support::OpenVolume volume;
        open(volume);
        disk.failing = {page};
        Tree listed = ListTree(volume.get());
        const Folder* firstLost = nullptr;
        std::string firstLostPath;
        for (const auto& [path, folder] : listed) {
            auto whole = intact.find(path);
            ASSERT_NE(whole, intact.end()) << path << " appears only with page " << page << " failing";
            if (folder.entries == whole->second.entries) {
                EXPECT_EQ(folder.code, 0u) << path << " was read whole with page " << page << " failing";
                continue;
            }
            EXPECT_NE(folder.code, 0u) << path << " lost entries with page " << page << " failing, result 0";
            if (firstLost == nullptr) {
                firstLost = &folder;
                firstLostPath = path;
            }
        }
        if (firstLost == nullptr) continue;
        ++pagesThatLostEntries;
        // The walk nalo --list prints from names every folder not read whole.
        std::vector<UnreadFolder> unread;
        DirectoryReader read = [&volume](std::uint32_t directory) {
            std::uint32_t code = 0;
            std::vector<FileRecord> records = ReadDirectoryRecords(volume.get(), directory, &code);
            return DirectoryListing(std::move(records), code);
        };
        WalkTree(read, 2, {}, &unread);
        ASSERT_FALSE(unread.empty()) << "page " << page;
        EXPECT_EQ("/" + unread.front().path, firstLostPath) << "page " << page;
        // A save costs the folder's tree: each folder is saved once, with the first page
        // that makes it lose entries.
        if (saved.insert(firstLostPath).second) expectSaveFails(volume.get(), firstLostPath, *firstLost);
    }
    EXPECT_GT(pagesThatLostEntries, 3) << "of " << pages.size() << " pages read";
    std::printf("%s: %zu pages read by the listing, %d of them lose entries when they fail\n", GetParam(),
                pages.size(), pagesThatLostEntries);
}

INSTANTIATE_TEST_SUITE_P(Volumes, ListingOnAFailingDisk, ::testing::Values("jfs-indexed.img", "ntfs-4096.img"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.')) == "jfs-indexed" ? std::string("JfsIndexed")
                                                                                    : std::string("Ntfs4096");
                         });

// A JFS volume cut short: every folder that lost entries says so, and nalo --list
// --recovery names the folder on standard error and exits 1.
TEST(ListingOfAVolumeCutShort, ReportsTheFoldersItLost) {
    ASSERT_TRUE(kUtf8Locale);
    std::vector<std::uint8_t> bytes = testing_support::ReadFileBytes(fixtures::ImagePath("jfs-indexed.img"));
    const fs::path cut = fs::temp_directory_path() / ("nalo-cut-" + std::to_string(getpid()) + ".img");
    // Past the superblocks, the inode map and the root's inodes, short of most of the data.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 512 * 1024);
    Tree listed;
    {
        testing_support::OpenVolume volume;
        ASSERT_EQ(volume.open(cut.string()), 0u);
        listed = ListTree(volume.get());
    }
    ASSERT_FALSE(listed.empty());
    EXPECT_NE(listed["/"].code, 0u) << "the root lost entries";

    testing_support::ProgramResult result =
        testing_support::RunProgram(NALO_BINARY, {"--list", "--recovery", cut.string()}, "", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_NE(result.out.find("nalo: the folder / could not be read whole"), std::string::npos) << result.out;

    fs::remove(cut);
    result = testing_support::RunProgram(NALO_BINARY, {"--list", "--recovery", fixtures::ImagePath("jfs-indexed.img")},
                                         "", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(result.exitCode, 0) << "the whole volume";
    EXPECT_EQ(result.out.find("could not be read whole"), std::string::npos);
}

}  // namespace
