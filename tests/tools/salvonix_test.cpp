// salvonix run as a program on the committed JFS images: tree rescue, single files,
// undelete and listings, the partition walk of a physical disk, and its exit codes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "extended_disk.h"
#include "fixtures.h"
#include "run_program.h"
#include "suite_version.h"
#include "test_support.h"
#include "volume_helpers.h"

namespace fs = std::filesystem;
using fixtures::Entry;
using testing_support::RunProgram;

namespace {

// Inode numbers at the start of the listing's lines, and the total it printed.
struct Listing {
    std::set<std::uint32_t> inodes;
    std::size_t lines = 0;
    long total = -1;
};

Listing ParseListing(const std::string& out) {
    Listing listing;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Total ", 0) == 0) listing.total = std::stol(line.substr(6));
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || line.find_first_not_of("0123456789") != tab) continue;
        listing.inodes.insert(static_cast<std::uint32_t>(std::stoul(line.substr(0, tab))));
        ++listing.lines;
    }
    return listing;
}

const std::vector<std::string> kUtf8 = {"LC_ALL=C.UTF-8"};

testing_support::ProgramResult Salvonix(const std::vector<std::string>& arguments, const std::string& input = "",
                                        std::vector<std::string> environment = kUtf8) {
    return RunProgram(SALVONIX_PATH, arguments, input, environment);
}

std::string Sha256Of(const fs::path& file) { return testing_support::Sha256Hex(testing_support::ReadFileBytes(file)); }

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Dinode fields the damaged copies aim at.
constexpr std::size_t kFileset = 4, kNumber = 8, kOwnExtent = 16;
constexpr std::size_t kTreeRoot = 224;
constexpr std::size_t kFirstXad = kTreeRoot + 32;  // entry 2 of a file's xtree root
constexpr std::size_t kDtreeSlot = 32;             // slots of a directory's dtree root

// Where the dinode of `inode` lies in a 4 KiB-block image: the fileset's inode of that
// number that sits inside the inode extent it names (the inline log holds copies).
std::size_t DinodeOffset(const std::vector<std::uint8_t>& image, std::uint32_t inode) {
    for (std::size_t at = 0x10000; at + 512 <= image.size(); at += 512) {
        if (Le32(image, at + kFileset) != 16 || Le32(image, at + kNumber) != inode) continue;
        std::uint64_t extent =
            (std::uint64_t{image[at + kOwnExtent + 3]} << 32 | Le32(image, at + kOwnExtent + 4)) * 4096;
        std::uint64_t length = (Le32(image, at + kOwnExtent) & 0xFFFFFF) * std::uint64_t{4096};
        if (at >= extent && at < extent + length) return at;
    }
    ADD_FAILURE() << "no dinode " << inode;
    return 0;
}

std::size_t FilesUnder(const fs::path& root) {
    std::size_t count = 0;
    for (const auto& item : fs::recursive_directory_iterator(root)) count += item.is_regular_file() ? 1 : 0;
    return count;
}

// Each of `removed` restored once below `out`, with its bytes: in the folders it was in
// under its name, or under its number; at least `percent` of them named, and nothing
// else written (so none under another's name).
void ExpectRestoredNamedOrNumbered(const std::string& out, const std::vector<const Entry*>& removed, std::size_t percent) {
    std::size_t named = 0;
    for (const Entry* entry : removed) {
        fs::path byName = fs::path(out) / entry->path.substr(1);
        fs::path numbered = fs::path(out) / ("Restored" + std::to_string(entry->inode) + ".From.JFS");
        ASSERT_NE(fs::exists(byName), fs::exists(numbered)) << entry->path;
        EXPECT_EQ(Sha256Of(fs::exists(byName) ? byName : numbered), *entry->sha256) << entry->path;
        named += fs::exists(byName) ? 1 : 0;
    }
    EXPECT_EQ(FilesUnder(out), removed.size()) << "one file per removed file, none under another's name";
    EXPECT_GE(named * 100, removed.size() * percent) << named << " of " << removed.size() << " named";
}

class Rescue : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        manifest = &fixtures::LoadManifest(GetParam());
        image = fixtures::ImagePath(GetParam());
        out = dir.file("out");
        fs::create_directory(out);
    }
    const fixtures::Manifest* manifest = nullptr;
    std::string image;
    testing_support::TempDir dir;
    std::string out;
};

}  // namespace

// The tree rescue of `image` into `out` gives every live file and directory of its
// manifest, with its bytes and modification time, and nothing else.
void ExpectLiveTreeRescued(const std::string& image, const fixtures::Manifest* manifest, const std::string& out) {
    auto run = Salvonix({image, "/O=" + out});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Salvonix end work\n"), std::string::npos);
    std::size_t files = 0;
    for (const Entry& entry : manifest->entries) {
        if (entry.deleted || entry.path == "/") continue;
        fs::path copy = fs::path(out) / entry.path.substr(1);
        if (entry.type == "dir") {
            EXPECT_TRUE(fs::is_directory(copy)) << entry.path;
            continue;
        }
        if (entry.type != "file") continue;
        ++files;
        ASSERT_TRUE(fs::is_regular_file(copy)) << entry.path;
        EXPECT_EQ(fs::file_size(copy), entry.size) << entry.path;
        EXPECT_EQ(Sha256Of(copy), *entry.sha256) << entry.path;
        struct stat info {};
        ASSERT_EQ(stat(copy.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, entry.mtime) << entry.path;
    }
    EXPECT_EQ(FilesUnder(out), files) << "nothing but the live files";
}

TEST_P(Rescue, TreeRescueRecreatesTheLiveTree) { ExpectLiveTreeRescued(image, manifest, out); }

// The small volume the fast fuzzing patches is read whole too.
TEST(RescueSmall, TreeRescueRecreatesTheLiveTree) {
    testing_support::TempDir dir;
    const std::string out = dir.file("out");
    fs::create_directory(out);
    ExpectLiveTreeRescued(fixtures::ImagePath("jfs-small.img"), &fixtures::LoadManifest("jfs-small.img"), out);
}

TEST_P(Rescue, PrintOnlyAndStartingPoints) {
    auto all = Salvonix({image, "/O=" + out, "/D"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_NE(all.out.find("leaf.txt"), std::string::npos) << "the whole tree is printed";
    auto top = Salvonix({image, "/O=" + out, "/D=1"});
    EXPECT_EQ(top.out.find("leaf.txt"), std::string::npos) << "one level only";
    EXPECT_NE(top.out.find("\tdeep\tDIR\n"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(out)) << "print only creates nothing";

    const Entry* deep = manifest->find("/deep/l1/l2");
    auto sub = Salvonix({image, "/O=" + out, "/I=" + std::to_string(deep->inode)});
    EXPECT_EQ(sub.exitCode, 0);
    EXPECT_TRUE(fs::is_regular_file(fs::path(out) / "l3/l4/l5/l6/leaf.txt"));

    const Entry* file = manifest->find("/sizes/size-00001.bin");
    auto notDirectory = Salvonix({image, "/O=" + out, "/I=" + std::to_string(file->inode)});
    EXPECT_NE(notDirectory.out.find("file: Not a directory!\n+++++++++++++++++++++++++++++++\n"), std::string::npos);
}

TEST_P(Rescue, SingleFileByPath) {
    auto run = Salvonix({image, "/O=" + out, "/G=/deep/l1/l2/l3/l4/l5/l6/leaf.txt"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Sha256Of(fs::path(out) / "leaf.txt"), *manifest->find("/deep/l1/l2/l3/l4/l5/l6/leaf.txt")->sha256);
    auto sparse = Salvonix({image, "/O=" + out, "/G=/sparse/holes.bin"});
    EXPECT_EQ(Sha256Of(fs::path(out) / "holes.bin"), *manifest->find("/sparse/holes.bin")->sha256) << "holes kept";
    for (const char* missing : {"/deep/l1", "deep/l1/l2/l3/l4/l5/l6/leaf.txt", "/sizes/size-0000"}) {
        auto none = Salvonix({image, "/O=" + out, std::string("/G=") + missing});
        EXPECT_NE(none.out.find(std::string("Error open file: ") + missing + " - 0\n"), std::string::npos) << missing;
    }
}

TEST_P(Rescue, UndeleteWritesTheRemovedFiles) {
    auto run = Salvonix({image, "/O=" + out, "/U=*"});
    EXPECT_EQ(run.exitCode, 0);
    Listing listing = ParseListing(run.out);
    EXPECT_EQ(listing.total, static_cast<long>(listing.lines));
    std::size_t written = 0;
    for (const Entry& entry : manifest->entries) {
        EXPECT_EQ(listing.inodes.count(entry.inode), entry.deleted ? 1u : 0u) << entry.path;
        if (!entry.deleted || entry.type != "file" || entry.size == 0) continue;
        fs::path copy = fs::path(out) / ("Restored" + std::to_string(entry.inode) + ".From.JFS");
        ASSERT_TRUE(fs::exists(copy)) << entry.path;
        EXPECT_EQ(Sha256Of(copy), *entry.sha256) << entry.path;
        ++written;
    }
    EXPECT_GE(written, 6u);
    EXPECT_EQ(FilesUnder(out), written) << "only the removed files with data are written";

    const Entry* one = manifest->find("/doomed/large.bin");
    fs::remove_all(out);
    fs::create_directory(out);
    Salvonix({image, "/O=" + out, "/U=" + std::to_string(one->inode)});
    EXPECT_EQ(Sha256Of(fs::path(out) / "Restored.From.JFS"), *one->sha256);
    EXPECT_EQ(FilesUnder(out), 1u);
}

// With /N each removed file is written under the name it had, where the volume still
// tells it; the others keep the numbered name. Nothing is written under a wrong name.
TEST_P(Rescue, UndeleteWithNamesUsesTheNamesTheVolumeKeeps) {
    auto run = Salvonix({image, "/O=" + out, "/U=*", "/N"});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<const Entry*> removed;
    for (const Entry& entry : manifest->entries)
        if (entry.deleted && entry.type == "file" && entry.size != 0) removed.push_back(&entry);
    ExpectRestoredNamedOrNumbered(out, removed, 80);
}

// --deep with /U=*: the files of the removed folders, whose inode extents the volume
// released, come back too, each with its bytes, most in their recreated folders under
// their names, the others under their numbers; none under a wrong name.
TEST(RescueDeep, UndeleteFindsTheRemovedFoldersFiles) {
    const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-folders.img");
    testing_support::TempDir dir;
    const std::string out = dir.file("out");
    fs::create_directory(out);
    auto run = Salvonix({fixtures::ImagePath("jfs-folders.img"), "/O=" + out, "/U=*", "--deep"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Deep search: "), std::string::npos);
    std::vector<const Entry*> removed;  // the removed files whose dinodes are still there
    for (const auto& raw : manifest.raw["entries"]) {
        const Entry& entry = *manifest.find(raw["path"].get<std::string>());
        if (entry.deleted && entry.type == "file" && entry.size != 0 && raw.value("dinode_kept", false))
            removed.push_back(&entry);
    }
    ExpectRestoredNamedOrNumbered(out, removed, 90);

    // Without --deep the run restores what the inode map reaches, as before.
    const std::string plain = dir.file("plain");
    fs::create_directory(plain);
    Salvonix({fixtures::ImagePath("jfs-folders.img"), "/O=" + plain, "/U=*"});
    EXPECT_LT(FilesUnder(plain) + 200, removed.size());
}

TEST_P(Rescue, ListingsShowWhatTheManifestHolds) {
    const Entry* deep = manifest->find("/deep");
    struct Case {
        std::string option;
        std::function<bool(const Entry&)> listed;
    } cases[] = {
        {"/S", [](const Entry& e) { return !e.deleted && e.type == "dir" && e.path != "/"; }},
        {"/S=0", [](const Entry& e) { return !e.deleted && e.type == "dir" && e.path != "/"; }},
        {"/S=" + std::to_string(deep->inode), [](const Entry& e) { return !e.deleted && e.path == "/deep/l1"; }},
        {"/A", [](const Entry& e) { return !e.deleted && e.path != "/"; }},
        {"/J", [](const Entry& e) { return !e.deleted; }},
    };
    for (const Case& c : cases) {
        Listing listing = ParseListing(Salvonix({image, c.option, "/O=" + out}).out);
        EXPECT_EQ(listing.total, static_cast<long>(listing.lines)) << c.option;
        EXPECT_TRUE(fs::is_empty(out)) << c.option << ": a listing writes nothing";
        for (const Entry& entry : manifest->entries) {
            std::size_t expected = c.listed(entry) ? 1 : 0;
            if (expected == 1 || entry.deleted) {
                EXPECT_EQ(listing.inodes.count(entry.inode), expected) << c.option << " " << entry.path;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, Rescue, ::testing::Values("jfs-legacy.img", "jfs-os2.img", "jfs-indexed.img"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(4, name.size() - 8);
                         });

TEST(RescueDisk, PartitionWalkAsksPerJfsPartition) {
    testing_support::TempDir dir;
    std::string disks = "NALO_DISKS=" + fixtures::ImagePath("disk-mbr.img");
    auto skipped = Salvonix({"1:", "/D=1"}, "n\n", {disks, "LC_ALL=C.UTF-8"});
    EXPECT_EQ(skipped.exitCode, 0);
    EXPECT_NE(skipped.out.find("This partition[y,N]? " + fixtures::ImagePath("disk-mbr.img") + " partition 1\n"),
              std::string::npos)
        << skipped.out;
    EXPECT_NE(skipped.out.find("Skipping n\n"), std::string::npos);
    EXPECT_EQ(skipped.out.find("Aggregate Block Size"), std::string::npos) << "no partition chosen";

    auto chosen = Salvonix({"1:", "/D=1"}, "y\n", {disks, "LC_ALL=C.UTF-8"});
    EXPECT_EQ(chosen.exitCode, 0);
    EXPECT_NE(chosen.out.find("Offset:2048\n"), std::string::npos) << chosen.out;
    EXPECT_NE(chosen.out.find("\tdeep\tDIR\n"), std::string::npos);
}

// A JFS volume made on Linux sits in a partition of type 0x83; on a GPT disk any
// partition may hold one. Both are offered, and the one taken is read.
TEST(RescueDisk, LinuxTypedAndGptPartitionsAreOffered) {
    testing_support::TempDir dir;
    std::vector<std::uint8_t> mbr = testing_support::ReadFileBytes(fixtures::ImagePath("disk-mbr.img"));
    ASSERT_EQ(mbr[446 + 4], 0x35);
    mbr[446 + 4] = 0x83;
    std::string linuxDisk = dir.file("linux.img");
    WriteBytes(linuxDisk, mbr);
    for (const std::string& disk : {linuxDisk, fixtures::ImagePath("disk-gpt.img")}) {
        auto run = Salvonix({"1:", "/D=1"}, "y\n", {"NALO_DISKS=" + disk, "LC_ALL=C.UTF-8"});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find("This partition[y,N]? " + disk + " partition 1\n"), std::string::npos) << disk << run.out;
        EXPECT_NE(run.out.find("Offset:2048\n"), std::string::npos) << disk;
        EXPECT_NE(run.out.find("\tdeep\tDIR\n"), std::string::npos) << disk;
    }
}

// Copies of the committed images, damaged where a fault shows.
class DamagedRescue : public ::testing::Test {
protected:
    void SetUp() override {
        manifest = &fixtures::LoadManifest("jfs-legacy.img");
        bytes = testing_support::ReadFileBytes(fixtures::ImagePath("jfs-legacy.img"));
        image = dir.file("damaged.img");
        out = dir.file("out");
        fs::create_directory(out);
    }
    void Save() { WriteBytes(image, bytes); }
    std::size_t Dinode(const char* path) { return DinodeOffset(bytes, manifest->find(path)->inode); }

    const fixtures::Manifest* manifest = nullptr;
    std::vector<std::uint8_t> bytes;
    testing_support::TempDir dir;
    std::string image;
    std::string out;
};

// An extent past the end of the volume (within the count of 512-byte units, so only
// a bound in blocks catches it) stops the copy: nothing could be read, so nothing is
// kept, and the exit code says the run was not whole. With the extent moved to the
// volume's last block, one block is read and the copy is kept as NAME.incomplete.
TEST_F(DamagedRescue, ExtentBeyondTheVolumeStopsTheCopy) {
    std::size_t dinode = Dinode("/sizes/size-10000.bin");
    std::uint32_t volumeBlocks = static_cast<std::uint32_t>(bytes.size() / 4096);
    std::uint32_t aggregateBlocks = Le32(bytes, 0x8000 + 8) / 8;  // the superblock's size, in 512-byte units
    struct Case {
        std::uint32_t firstBlock;
        bool kept;
    } cases[] = {{volumeBlocks + 10, false}, {aggregateBlocks - 1, true}};
    for (const Case& c : cases) {
        fs::remove_all(out);
        fs::create_directory(out);
        bytes[dinode + kFirstXad + 11] = 0;  // the xad's address: high byte, low word
        PutLe32(bytes, dinode + kFirstXad + 12, c.firstBlock);
        Save();
        auto run = Salvonix({image, "/O=" + out});
        EXPECT_EQ(run.exitCode, 3) << run.out;
        EXPECT_NE(run.out.find("GetXtreeXAD: Error read rc="), std::string::npos) << run.out;
        fs::path copy = fs::path(out) / "sizes/size-10000.bin";
        EXPECT_FALSE(fs::exists(copy)) << "a copy cut short never keeps the file's own name";
        EXPECT_EQ(fs::exists(copy.string() + ".incomplete"), c.kept) << run.out;
        if (c.kept) {
            EXPECT_EQ(fs::file_size(copy.string() + ".incomplete"), 4096u);
            EXPECT_NE(run.out.find("GetXtree: size-10000.bin is not whole (4096 of 10000 bytes): kept as "),
                      std::string::npos)
                << run.out;
        } else {
            EXPECT_NE(run.out.find("GetXtree: nothing of size-10000.bin could be copied: not kept\n"),
                      std::string::npos)
                << run.out;
        }
        EXPECT_EQ(Sha256Of(fs::path(out) / "sizes/size-00001.bin"), *manifest->find("/sizes/size-00001.bin")->sha256)
            << "the other files are rescued";
    }
}

// A full output disk cuts a copy short: what was written is kept as NAME.incomplete,
// the run says it was not whole. The disk fills after 5000 bytes here.
TEST_F(DamagedRescue, FullOutputKeepsTheCopyAsIncomplete) {
    auto run = Salvonix({fixtures::ImagePath("jfs-legacy.img"), "/O=" + out, "/G=/sizes/size-10000.bin"}, "",
                        {"LC_ALL=C.UTF-8", "LD_PRELOAD=" IO_WATCH_PATH, "NALO_FULL_AFTER=5000",
                         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    EXPECT_EQ(run.exitCode, 3) << run.out;
    EXPECT_NE(run.out.find("GetXtreeXAD: Error write rc=112\n"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(fs::path(out) / "size-10000.bin"));
    ASSERT_TRUE(fs::exists(fs::path(out) / "size-10000.bin.incomplete")) << run.out;
    EXPECT_EQ(fs::file_size(fs::path(out) / "size-10000.bin.incomplete"), 5000u);
}

// A file whose last blocks are a hole (its extent shortened to its first block) is whole:
// the block there, then zeros up to its size, under its own name.
TEST_F(DamagedRescue, FileEndingInAHoleKeepsItsSize) {
    std::size_t dinode = Dinode("/sizes/size-10000.bin");
    constexpr std::size_t kLength = 8;  // the xad's length: three bytes
    const std::uint32_t firstBlock = Le32(bytes, dinode + kFirstXad + 12);
    bytes[dinode + kFirstXad + kLength] = 1;
    bytes[dinode + kFirstXad + kLength + 1] = 0;
    bytes[dinode + kFirstXad + kLength + 2] = 0;
    Save();
    auto run = Salvonix({image, "/O=" + out});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::vector<std::uint8_t> copy = testing_support::ReadFileBytes(fs::path(out) / "sizes/size-10000.bin");
    ASSERT_EQ(copy.size(), 10000u);
    std::vector<std::uint8_t> expected(bytes.begin() + std::uint64_t{firstBlock} * 4096,
                                       bytes.begin() + std::uint64_t{firstBlock} * 4096 + 4096);
    expected.resize(10000, 0);
    EXPECT_EQ(copy, expected);
}

// A size no JFS volume can hold is damage: the file is listed, not copied.
TEST_F(DamagedRescue, SizeNoVolumeHoldsIsRefused) {
    std::size_t dinode = Dinode("/sizes/size-10000.bin");
    constexpr std::size_t kSize = 24;
    PutLe32(bytes, dinode + kSize, 0xFFFFFFFF);
    PutLe32(bytes, dinode + kSize + 4, 0x7FFFFFFF);
    Save();
    auto run = Salvonix({image, "/O=" + out, "/G=/sizes/size-10000.bin"});
    EXPECT_EQ(run.exitCode, 3) << run.out;
    EXPECT_NE(run.out.find("GetXtree: size 9223372036854775807 of inode " +
                           std::to_string(manifest->find("/sizes/size-10000.bin")->inode) +
                           " is more than a JFS volume holds: damaged, not copied\n"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::is_empty(out));
}

// A symbolic link keeps no data in extents: /G makes no file of it, and says so.
TEST_F(DamagedRescue, SingleFileThatIsALinkIsNotWritten) {
    auto run = Salvonix({fixtures::ImagePath("jfs-legacy.img"), "/O=" + out, "/G=/links/fast"});
    EXPECT_EQ(run.exitCode, 3) << run.out;
    EXPECT_NE(run.out.find("GetXtree: not a regular file\n"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_empty(out));
}

// Nothing in the output is ever replaced: a file or a folder already there keeps its
// place and the rescue writes beside it under the first free variant of the name. Run in
// the folder of its image, a rescue whose volume holds a file of the image's name so
// never touches the image it is reading.
TEST_F(DamagedRescue, NoOutputReplacesWhatIsThere) {
    fs::path source = fs::path(out) / "size-00001.bin";
    fs::copy_file(fixtures::ImagePath("jfs-legacy.img"), source);
    std::string before = Sha256Of(source);
    auto run = Salvonix({source.string(), "/O=" + out, "/I=" + std::to_string(manifest->find("/sizes")->inode)});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("size-00001.bin is in the output already: written as size-00001 (1).bin\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(Sha256Of(source), before) << "the image is untouched";
    EXPECT_EQ(Sha256Of(fs::path(out) / "size-00001 (1).bin"), *manifest->find("/sizes/size-00001.bin")->sha256);

    // The same restore twice keeps both, as a folder in the way keeps its own content.
    const std::string one = std::to_string(manifest->find("/doomed/large.bin")->inode);
    std::ofstream(fs::path(out) / "deep") << "in the way";
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Salvonix({source.string(), "/O=" + out, "/U=" + one}).exitCode, 0);
    EXPECT_EQ(Sha256Of(fs::path(out) / "Restored.From.JFS"), *manifest->find("/doomed/large.bin")->sha256);
    EXPECT_EQ(Sha256Of(fs::path(out) / "Restored.From (1).JFS"), *manifest->find("/doomed/large.bin")->sha256);
    auto tree = Salvonix({fixtures::ImagePath("jfs-legacy.img"), "/O=" + out});
    EXPECT_EQ(tree.exitCode, 0) << tree.out;
    EXPECT_NE(tree.out.find("deep is in the output already: made as deep (1)\n"), std::string::npos) << tree.out;
    EXPECT_TRUE(fs::is_regular_file(fs::path(out) / "deep"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(out) / "deep (1)/l1/l2/l3/l4/l5/l6/leaf.txt"));
}

// One directory that cannot be made loses only itself: its later siblings are rescued.
TEST_F(DamagedRescue, DirectoryThatCannotBeMadeLosesOnlyItself) {
    auto run = Salvonix({fixtures::ImagePath("jfs-legacy.img"), "/O=" + out}, "",
                        {"LC_ALL=C.UTF-8", "LD_PRELOAD=" IO_WATCH_PATH, "NALO_FAIL_MKDIR=deep",
                         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    EXPECT_EQ(run.exitCode, 3) << run.out;
    EXPECT_NE(run.out.find("file: Can't create dir \"deep\", rc=5"), std::string::npos) << run.out;
    for (const char* later : {"/sizes/size-04096.bin", "/sparse/holes.bin", "/frag/a.bin"})
        EXPECT_EQ(Sha256Of(fs::path(out) / (later + 1)), *manifest->find(later)->sha256) << later;
}

// A damaged slot that names the root, or the directory that holds it, would nest the
// tree into itself: the entry is skipped with a line, in the rescue and in the listing.
TEST_F(DamagedRescue, DirectoryLoopsAreSkipped) {
    struct Case {
        const char* what;
        std::uint32_t target;
    } cases[] = {
        {"slot naming the root", 2},
        {"slot naming its own directory", manifest->find("/deep/l1")->inode},
    };
    for (const Case& c : cases) {
        SetUp();
        std::size_t l1 = Dinode("/deep/l1");
        std::uint32_t l2 = manifest->find("/deep/l1/l2")->inode;
        bool patched = false;
        for (std::size_t slot = 1; slot < 9 && !patched; ++slot) {
            if (Le32(bytes, l1 + kTreeRoot + kDtreeSlot * slot) != l2) continue;
            PutLe32(bytes, l1 + kTreeRoot + kDtreeSlot * slot, c.target);  // the entry's inode number
            patched = true;
        }
        ASSERT_TRUE(patched) << c.what;
        Save();
        for (const char* mode : {"/O=", "/D"}) {
            auto run = Salvonix({image, mode[1] == 'O' ? "/O=" + out : std::string(mode)});
            EXPECT_EQ(run.exitCode, 0) << c.what << run.out;
            EXPECT_NE(run.out.find("is already in the rescue, skipped\n"), std::string::npos) << c.what << " " << mode;
            EXPECT_LT(run.out.size(), 200000u) << c.what << " " << mode;
        }
        EXPECT_TRUE(fs::is_directory(fs::path(out) / "deep/l1")) << c.what;
        EXPECT_FALSE(fs::exists(fs::path(out) / "deep/l1/l2/big")) << c.what;
        EXPECT_EQ(Sha256Of(fs::path(out) / "sizes/size-04096.bin"), *manifest->find("/sizes/size-04096.bin")->sha256);
    }
}

// In a locale whose code set has no code page number (ISO-8859-15), names still convert
// through the code set's own name; a name it cannot hold falls back alone.
TEST_F(DamagedRescue, NamesConvertInAnyCodeSet) {
    auto run = Salvonix({fixtures::ImagePath("jfs-legacy.img"), "/O=" + out,
                         "/I=" + std::to_string(manifest->find("/names")->inode)},
                        "", {"LOCPATH=" NALO_LOCALES, "LC_ALL=en_US.ISO-8859-15"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out.find("Error load UCONV.DLL"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(fs::path(out) / "n013-abcdefgh"));
    EXPECT_TRUE(fs::exists(fs::path(out) / "caf\xE9-d\xE9j\xE0-vu.txt")) << "in ISO-8859-15";
    EXPECT_TRUE(fs::exists(fs::path(out) / ("NC-Inode" + std::to_string(manifest->find("/names/Ёлка.txt")->inode))))
        << "a name ISO-8859-15 cannot hold";
}

// /F= stands in for a drive letter only: a source that is an image is read itself.
TEST(RescueCommandLine, ImageSourceIsReadWhateverFSays) {
    auto run = Salvonix({fixtures::ImagePath("jfs-legacy.img"), "/F=/nonexistent/other.img", "/D=1"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("\tdeep\tDIR\n"), std::string::npos) << run.out;
}

// /R on a drive is the remount request alone: with nothing to detach here, the run ends
// after its line and reads nothing, never rescuing into the output folder. Any block
// device this test may open stands in for the drive.
TEST(RescueCommandLine, RemountOnADriveEndsTheRun) {
    std::optional<std::string> drive;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/dev", error)) {
        if (!entry.is_block_file(error)) continue;
        int fd = open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        close(fd);
        drive = entry.path().string();
        break;
    }
    if (!drive) GTEST_SKIP() << "no block device to open";
    testing_support::TempDir dir;
    std::string out = dir.file("out");
    fs::create_directory(out);
    auto run = Salvonix({*drive, "/R", "/O=" + out});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Remounting....\nSalvonix end work\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Aggregate Block Size"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_empty(out));
}

// Standard output is flushed as it goes, so a line on standard error keeps its place in
// a log that holds both.
TEST(RescueCommandLine, LinesKeepTheirOrderInOneLog) {
    auto run = Salvonix({fixtures::ImagePath("jfs-legacy.img"), "/O=/nonexistent/dir"});
    std::size_t geometry = run.out.find("Aggregate Block Size");
    std::size_t error = run.out.find("Wrong Output directory");
    ASSERT_NE(error, std::string::npos) << run.out;
    EXPECT_LT(geometry, error) << run.out;
}

TEST(RescueCommandLine, ExitCodes) {
    std::string image = fixtures::ImagePath("jfs-legacy.img");
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string printed;
    } cases[] = {
        {{}, 1, "Usage: Salvonix <block device or file>"},
        {{image, "/CP12345"}, 1, "Wrong codepage 12345\n"},
        {{image, "/CP866", "/D=1"}, 0, "Salvonix end work"},
        {{"/nonexistent/volume.img"}, 1, "open failure on device /nonexistent/volume.img. rc=2:2\n"},
        {{"C:"}, 1, "open failure on device C:. rc=15:f\n"},
        {{image, "/X"}, 2, "Illegal options \"X\"\n"},
        {{image, "/O=/nonexistent/dir"}, 1, "Wrong Output directory /nonexistent/dir"},
    };
    for (const Case& c : cases) {
        auto run = Salvonix(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_NE(run.out.find(c.printed), std::string::npos) << run.out;
    }
}

// Odd command lines: each gives its code and its message (errors on standard error), and
// none of them writes anything.
TEST(RescueCommandLine, OddArgumentVectors) {
    const std::string image = fixtures::ImagePath("jfs-legacy.img");
    testing_support::TempDir dir;
    const std::string out = dir.file("out");
    fs::create_directory(out);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string printed;
        bool onError;
    } cases[] = {
        {{}, 1, "Usage: Salvonix <block device or file>", true},
        {{"-h"}, 0, "2      - try 2nd superblock first\n", false},
        {{"--help"}, 0, "Usage: Salvonix <block device or file>", false},
        {{"--version"}, 0, std::string("salvonix ") + NALO_SUITE_VERSION + "\n", false},
        {{image, "/CPabc"}, 1, "Wrong codepage abc\n", true},
        {{image, "/CP0"}, 1, "Wrong codepage 0\n", true},
        {{image, "/CP="}, 1, "Wrong codepage =\n", true},
        {{image, "/CP"}, 1, "Wrong codepage \n", true},
        {{image, "/I=abc"}, 1, "Wrong inode number \"abc\"\n", true},
        {{image, "/I=0"}, 1, "Wrong inode number \"0\"\n", true},
        {{image, "/I="}, 1, "Wrong inode number \"\"\n", true},
        {{image, "/S=x"}, 1, "Wrong parent inode \"x\"\n", true},
        {{image, "/D=two"}, 1, "Wrong level count \"two\"\n", true},
        {{image, "/U=5x"}, 1, "Wrong inode number \"5x\"\n", true},
        {{image, "--partition=0"}, 1, "Wrong partition number \"0\"\n", true},
        {{image, "--inode"}, 1, "Option --inode needs a value\n", true},
        {{image, "/X"}, 2, "Illegal options \"X\"\n", true},
        {{image, "/Dx"}, 2, "Illegal options \"Dx\"\n", true},
        {{image, "--bogus"}, 2, "Illegal options \"--bogus\"\n", true},
        {{image, "--deep"}, 2, "--deep goes with /U=*\n", true},
        {{image, "/U=5", "--deep"}, 2, "--deep goes with /U=*\n", true},
        {{image, "stray"}, 2, "Unexpected argument \"stray\"", true},
        {{image, "/dev/sdb"}, 2, "Unexpected argument \"/dev/sdb\"", true},
        {{image, "/O=" + out, image}, 2, "Unexpected argument \"" + image + "\"", true},
        {{image, "--", "/D"}, 2, "Unexpected argument \"/D\"", true},
        {{"C:"}, 1, "open failure on device C:. rc=15:f\n", true},
        {{image, "/O=" + out, "/D=1"}, 0, "\tdeep\tDIR\n", false},
        {{image, "-d=1", "--output", out}, 0, "\tdeep\tDIR\n", false},
        {{"--print-only=1", "--", image}, 0, "\tdeep\tDIR\n", false},
        {{image, "/cp866", "/d=1"}, 0, "\tdeep\tDIR\n", false},
    };
    for (const Case& c : cases) {
        auto run = testing_support::RunProgramApart(SALVONIX_PATH, c.arguments, "", kUtf8);
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.back();
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\nout:\n" << run.out << "\nerr:\n" << run.err;
        EXPECT_NE((c.onError ? run.err : run.out).find(c.printed), std::string::npos)
            << shown << "\nout:\n" << run.out << "\nerr:\n" << run.err;
        if (!c.onError) {
            EXPECT_EQ(run.err, "") << shown;
        }
        EXPECT_TRUE(fs::is_empty(out)) << shown;
    }
}

// A run that could not do what it was asked never ends as a success: a volume it cannot
// read (no superblock, no root: every listing and undelete is empty for that reason
// alone), a listing that could not be written whole.
TEST(RescueCommandLine, FailuresAreNeverSuccess) {
    testing_support::TempDir dir;
    const std::string zeros = dir.file("zeros.img");
    WriteBytes(zeros, std::vector<std::uint8_t>(4 * 1024 * 1024, 0));
    const std::string out = dir.file("out");
    fs::create_directory(out);
    const std::string image = fixtures::ImagePath("jfs-legacy.img");
    std::vector<std::uint8_t> half = testing_support::ReadFileBytes(image);
    half.resize(half.size() / 2);
    const std::string cut = dir.file("cut.img");
    WriteBytes(cut, half);
    struct Case {
        std::string command;
        std::string printed;
        std::string told;  // on standard error
    } cases[] = {
        {"'" SALVONIX_PATH "' '" + cut + "' /J", "file: error reading inode inum:",
         "  the volume could not be read at byte "},
        {"'" SALVONIX_PATH "' '" + zeros + "' /U=* /O='" + out + "' < /dev/null",
         "Undelete: error find inode inum:2", "  the root directory (inode 2) could not be read: nothing could be listed\n"},
        {"'" SALVONIX_PATH "' '" + zeros + "' /S < /dev/null", "Sdir: error find inode inum:2",
         "Not rescued whole: 1 files or directories\n"},
        {"'" SALVONIX_PATH "' '" + image + "' /D > /dev/full", "Error write to standard output",
         "Error write to standard output: what the run printed is not whole\n"},
        {"'" SALVONIX_PATH "' '" + image + "' /A > /dev/full", "Error write to standard output",
         "Error write to standard output"},
        {"'" SALVONIX_PATH "' '" + image + "' /G=/no/such/file /O='" + out + "'", "Error open file: /no/such/file - 0\n",
         "  /no/such/file: not found\n"},
    };
    for (const Case& c : cases) {
        auto run = testing_support::RunProgramApart("/bin/sh", {"-c", c.command}, "", kUtf8);
        EXPECT_EQ(run.exitCode, 3) << c.command << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.printed), std::string::npos) << c.command << run.out << run.err;
        EXPECT_NE(run.err.find(c.told), std::string::npos) << c.command << ": the failure is told on standard error\n"
                                                           << run.err;
    }
    EXPECT_TRUE(fs::is_empty(out));
}

// Extended partitions of the three types lead to their logical partitions; --partition
// takes one by the kernel's number without a question, and refuses a number the disk
// does not have.
TEST(RescueDisk, ExtendedPartitionsAndPartitionNumbers) {
    testing_support::TempDir dir;
    const std::string disk = dir.file("disk.img");
    for (std::uint8_t type : {0x05, 0x0F, 0x85}) {
        extended_disk::Make(disk, type);
        const std::vector<std::string> environment = {"NALO_DISKS=" + disk, "LC_ALL=C.UTF-8"};
        auto asked = Salvonix({"1:", "/D=1"}, "n\nn\ny\n", environment);
        EXPECT_EQ(asked.exitCode, 0) << asked.out;
        for (const char* number : {" partition 1\n", " partition 5\n", " partition 6\n"})
            EXPECT_NE(asked.out.find(std::string("This partition[y,N]? ") + disk + number), std::string::npos)
                << int{type} << asked.out;
        EXPECT_NE(asked.out.find("Offset:" + std::to_string(extended_disk::kStarts[2]) + "\n"), std::string::npos);
        struct Case {
            std::vector<std::string> arguments;
            int exitCode;
            std::string printed;
        } cases[] = {
            {{"1:", "--partition=5", "/D=1"}, 0, "Offset:" + std::to_string(extended_disk::kStarts[1]) + "\n"},
            {{disk, "--partition", "6", "/D=1"}, 0, "Offset:" + std::to_string(extended_disk::kStarts[2]) + "\n"},
            {{"1:", "--partition=1", "/D=1"}, 0, "Offset:" + std::to_string(extended_disk::kStarts[0]) + "\n"},
            {{"1:", "--partition=2"}, 1, "No partition 2 on " + disk + "\n"},
            {{disk, "--partition=7"}, 1, "No partition 7 on " + disk + "\n"},
        };
        for (const Case& c : cases) {
            auto run = Salvonix(c.arguments, "", environment);
            EXPECT_EQ(run.exitCode, c.exitCode) << int{type} << run.out;
            EXPECT_NE(run.out.find(c.printed), std::string::npos) << int{type} << run.out;
            EXPECT_EQ(run.out.find("This partition[y,N]?"), std::string::npos) << "no question";
            if (c.exitCode == 0) {
                EXPECT_NE(run.out.find("\tdeep\tDIR\n"), std::string::npos) << run.out;
            }
        }
    }
}

// The usage keeps the program's thirteen lines as they are; what this platform adds
// follows them.
TEST(RescueCommandLine, UsageKeepsItsLines) {
    const std::string lines =
        "Usage: Salvonix <block device or file> [/I=inumber] [/S[=inumber]] [/D[=N]] [/R] [/CPcpnumber] [/U[=inumber]] "
        "[/G=filename] [/O=path] [/A] [/2]\n\n"
        "Default: /I=2, /CP1251\n"
        "<block device> - letter of rescuered drive (C:. D: e.t.c.), or number of physical disk (1:, 2: e.t.c.)\n"
        "D      - print directory & file only (with inode number) with level down N\n"
        "R      - remount drive\n"
        "I      - starting inode (directory)\n"
        "G=file - get file with fullpath specified, without drive letter\n"
        "O=path - path, where save rescuered files & dir\n"
        "U      - undelete file\n"
        "CP     - additional codepage\n"
        "S      - search any dir[=with parent inode]\n"
        "A      - search all\n"
        "2      - try 2nd superblock first\n";
    auto alone = testing_support::RunProgramApart(SALVONIX_PATH, {}, "", kUtf8);
    EXPECT_EQ(alone.err.rfind(lines, 0), 0u) << alone.err;
    EXPECT_EQ(alone.out.rfind("         Salvonix\nRescue files from damaged JFS V 2.22.\n", 0), 0u) << alone.out;
    auto help = testing_support::RunProgramApart(SALVONIX_PATH, {"--help"}, "", kUtf8);
    EXPECT_NE(help.out.find(lines), std::string::npos) << help.out;
}

// On a GPT disk a partition's number is its entry's; one that holds no JFS is refused.
TEST(RescueDisk, GptPartitionNumbers) {
    const std::string disk = fixtures::ImagePath("disk-gpt.img");
    const std::vector<std::string> environment = {"NALO_DISKS=" + disk, "LC_ALL=C.UTF-8"};
    auto jfs = Salvonix({"1:", "--partition=1", "/D=1"}, "", environment);
    EXPECT_EQ(jfs.exitCode, 0) << jfs.out;
    EXPECT_NE(jfs.out.find("Offset:2048\n"), std::string::npos) << jfs.out;
    auto ntfs = Salvonix({"1:", "--partition=2", "/D=1"}, "", environment);
    EXPECT_EQ(ntfs.exitCode, 1) << ntfs.out;
    EXPECT_NE(ntfs.out.find("Partition 2 of " + disk + " holds no JFS volume\n"), std::string::npos) << ntfs.out;
}
