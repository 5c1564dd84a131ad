// nalo --extract: its command line, the --only patterns, and the program against the
// committed volumes: the tree and the deleted files land where the volume says, with
// their bytes and times, nothing already there is replaced, and a destination that fills
// up ends with code 3, a summary naming what was not written, and everything written
// before it kept.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "deleted_scan.h"
#include "digest.h"
#include "extract_command_line.h"
#include "fixtures.h"
#include "run_program.h"

namespace {

using nalo::ExtractCommandLine;
namespace fs = std::filesystem;

// Each row is parsed on its own and compared field by field. Rows that expect an error also pin
// the exact message, so rewording a message in the parser means changing it here.
TEST(ExtractCommandLine, TakesItsOptionsInAnyOrder) {
    struct Case {
        std::vector<std::string> arguments;
        std::string destination, only, volume, error;
        bool recovery, deep;
    };
    // The columns follow the struct: destination, pattern, volume, error, then recovery and deep.
    // In the second row "--extract=out" after the volume gives the same destination as
    // "--extract", "out" before it.
    const Case cases[] = {
        {{"--extract", "out", "vol.img"}, "out", "", "vol.img", "", false, false},
        {{"vol.img", "--extract=out", "--recovery", "--deep"}, "out", "", "vol.img", "", true, true},
        {{"--only", "*.txt", "--extract", "out", "-r", "vol.img"}, "out", "*.txt", "vol.img", "", true, false},
        {{"--extract", "out", "--only=docs/*", "vol.img"}, "out", "docs/*", "vol.img", "", false, false},
        {{"--extract"}, "", "", "", "missing value after '--extract'", false, false},
        {{"--extract", "out"}, "out", "", "", "--extract needs a volume", false, false},
        {{"--extract", "out", "a", "b"}, "out", "", "a", "only one volume can be extracted from", false, false},
        {{"--extract", "out", "--only"}, "out", "", "", "missing value after '--only'", false, false},
        {{"--extract", "out", "--format=json", "a"}, "out", "", "", "--format goes with --list", false, false},
        {{"--extract", "out", "--list", "a"}, "out", "", "", "--extract does not go with --list", false, false},
        {{"--deep", "a"}, "", "", "", "not an --extract command line", false, false},
        {{"--only", "*", "a"}, "", "", "", "--only goes with --extract", false, false},
        {{"--recovery", "a"}, "", "", "", "not an --extract command line", false, false},
    };
    for (const Case& c : cases) {
        ExtractCommandLine line = nalo::ParseExtractCommandLine(c.arguments);
        // front() and back() need at least one argument, so a row with an empty list must not be
        // added.
        SCOPED_TRACE(c.arguments.front() + " ... " + c.arguments.back());
        EXPECT_EQ(line.error, c.error);
        // After an expected error the other fields are not compared. The "out" and "a" in the
        // failing rows therefore show the idea but are not checked.
        if (!c.error.empty()) continue;
        EXPECT_EQ(line.destination, c.destination);
        EXPECT_EQ(line.only, c.only);
        EXPECT_EQ(line.volume, c.volume);
        EXPECT_EQ(line.recovery, c.recovery);
        EXPECT_EQ(line.deep, c.deep);
    }
    // Help is recognised even though this line names no volume.
    EXPECT_TRUE(nalo::ParseExtractCommandLine({"--extract", "out", "--help"}).help);
    EXPECT_EQ(nalo::ParseExtractCommandLine({"--extract", "out", "--partition", "2", "disk.img"}).partition, 2u);
    EXPECT_TRUE(nalo::IsExtractCommandLine({"--extract=out", "v"}));
    EXPECT_FALSE(nalo::IsExtractCommandLine({"--list", "v"}));
}

TEST(ExtractCommandLine, OnlyMatchesNamesOrWithASlashPaths) {
    struct Case {
        const char* pattern;
        const char* folder;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.txt", "/docs", "a.txt", true},
        {"*.txt", "", "a.bin", false},
        {"a?", "/", "ab", true},
        {"/docs/*", "/docs", "a.txt", true},
        {"/docs/*", "/docs/old", "a.txt", false},  // a '*' stops at a '/'
        {"/*/a.txt", "/docs", "a.txt", true},
        {"/a.txt", "", "a.txt", true},            // a folder not known is the top
        {"docs/*", "/docs", "a.txt", false},      // paths begin at the root
    };
    for (const Case& c : cases)
        EXPECT_EQ(nalo::MatchesOnly(c.pattern, c.folder, c.name), c.matches) << c.pattern << " " << c.folder << " " << c.name;
}

// The last argument is the user's wish for a deep scan. The mode becomes 2 when that wish meets a
// JFS volume, and the other combinations tried here give 0.
TEST(ExtractCommandLine, DeepScanOnlyOnJfs) {
    EXPECT_EQ(nalo::DeletedScanMode(fixtures::ImagePath("jfs-indexed.img"), PartitionEntry{}, true), 2u);
    EXPECT_EQ(nalo::DeletedScanMode(fixtures::ImagePath("jfs-indexed.img"), PartitionEntry{}, false), 0u);
    // On NTFS a 2 would ask for every record in use, not for deleted ones.
    EXPECT_EQ(nalo::DeletedScanMode(fixtures::ImagePath("ntfs-512.img"), PartitionEntry{}, true), 0u);
    // A volume that cannot be opened gives the plain mode 0 and no failure. With a partition entry
    // that names JFS, as below, the entry decides, and a path that does not exist still gives 2.
    EXPECT_EQ(nalo::DeletedScanMode("/no/such/volume", PartitionEntry{}, true), 0u);
    PartitionEntry jfsPartition{1, 0, 2048, "JFS"};
    EXPECT_EQ(nalo::DeletedScanMode("/no/such/disk", jfsPartition, true), 2u);
}

// The option is put in front, so the first argument a caller passes becomes the destination.
// Extract({out_}) thus runs "--extract" with a folder and no volume. The fixed locale keeps the
// program's output independent of the machine's settings.
testing_support::ProgramResult Extract(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--extract");
    return testing_support::RunProgram(NALO_BINARY, arguments, "", {"LC_ALL=C.UTF-8"});
}

std::string TempFolder() {
    std::string pattern = "/tmp/nalo-extract-XXXXXX";
    // mkdtemp writes the real name over the X's in the string's own buffer, so the same string is
    // returned as the folder's path. A failure gives an empty string.
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// The whole file is read into memory. A path that cannot be opened reads as no bytes, so it yields
// the digest of empty input, which differs from the digest of any file with content.
std::string Sha256Of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return testing_support::Sha256Hex(bytes);
}

// The regular files below a folder by their relative paths.
std::map<std::string, fs::path> FilesBelow(const fs::path& top) {
    std::map<std::string, fs::path> files;
    // The keys have no leading slash, unlike manifest paths, so callers drop or add one when they
    // look up one in the other. Folders reached through links are not entered.
    for (const auto& entry : fs::recursive_directory_iterator(top))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), top).string()] = entry.path();
    return files;
}

// Each test gets its own new folder, and TearDown removes it even when an ASSERT has ended the
// test early.
class Extraction : public testing::Test {
protected:
    void SetUp() override { out_ = TempFolder(); }
    void TearDown() override { fs::remove_all(out_); }
    std::string out_;
};

// The whole tree: every file of the manifest, bytes and modification time, and a link
// as a link to the target it holds.
TEST_F(Extraction, RecoveryWritesTheWholeTree) {
    // This folder does not exist yet, but its parent does, and the program makes it. A missing
    // parent is refused, as the last test expects.
    const std::string destination = out_ + "/tree";
    auto result = Extract({destination, "--recovery", fixtures::ImagePath("jfs-indexed.img")});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    // read_symlink reads the link itself, so its target need not exist in the extracted tree.
    EXPECT_EQ(fs::read_symlink(destination + "/links/fast").string(),
              fixtures::LoadManifest("jfs-indexed.img").find("/links/fast")->target);
    std::map<std::string, fs::path> written = FilesBelow(destination);
    std::size_t compared = 0;
    for (const fixtures::Entry& entry : fixtures::LoadManifest("jfs-indexed.img").entries) {
        if (entry.deleted || entry.type != "file") continue;
        SCOPED_TRACE(entry.path);
        auto file = written.find(entry.path.substr(1));
        ASSERT_NE(file, written.end());
        // Entries without a digest in the manifest are still checked for presence and time.
        if (entry.sha256) {
            EXPECT_EQ(Sha256Of(file->second), *entry.sha256);
        }
        struct stat status {};
        ASSERT_EQ(stat(file->second.c_str(), &status), 0);
        EXPECT_EQ(status.st_mtime, entry.mtime);
        compared += 1;
    }
    // Every live file of the manifest was found above, so equal counts mean that no further file
    // was written.
    EXPECT_EQ(compared, written.size());
}

// Each named stream of an NTFS file (ntfs-3g wrote it as the xattr user.NAME) is listed
// by nalo --list --recovery right after its file and written beside it as file:NAME with
// its bytes and the file's modification time.
TEST_F(Extraction, RecoveryWritesNamedStreamsBesideTheirFile) {
    for (const char* image : {"ntfs-shapes-512.img", "ntfs-shapes-4096.img"}) {
        SCOPED_TRACE(image);
        const std::string destination = out_ + "/" + image;
        auto result = Extract({destination, "--recovery", fixtures::ImagePath(image)});
        // The metadata files below $Extend hold no data to copy: named as not written.
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 3) << result.out;
        // Code 3 is accepted above, so this makes sure that the file with the streams is not among
        // those reported as unwritten.
        EXPECT_EQ(result.out.find("streams.txt"), std::string::npos) << result.out;
        auto listing = testing_support::RunProgram(NALO_BINARY, {"--list", "--recovery", fixtures::ImagePath(image)}, "",
                                                   {"LC_ALL=C.UTF-8"});
        ASSERT_EQ(listing.exitCode, 0) << listing.out;
        std::size_t streams = 0;
        for (const fixtures::Entry& entry : fixtures::LoadManifest(image).entries) {
            if (entry.deleted || entry.type != "file") continue;
            // Holds the path whose row must come earlier: first the file, then each stream once it
            // is checked. A second stream is therefore looked for behind the first, in the order
            // of the manifest's attributes.
            std::string before = entry.path.substr(1);
            for (const auto& [key, bytes] : entry.xattrs) {
                if (key.rfind("user.", 0) != 0) continue;
                // Dropping the five characters of "user." leaves the stream's name: "user.note" on
                // "/a.txt" becomes "a.txt:note". With 12 bytes its row is then sought as
                // ",a.txt:note,,12,".
                const std::string stream = entry.path.substr(1) + ":" + key.substr(5);
                SCOPED_TRACE(stream);
                EXPECT_EQ(Sha256Of(destination + "/" + stream), testing_support::Sha256Hex(bytes));
                struct stat status {};
                ASSERT_EQ(stat((destination + "/" + stream).c_str(), &status), 0);
                EXPECT_EQ(status.st_mtime, entry.mtime);
                const std::string row = "," + stream + ",," + std::to_string(bytes.size()) + ",";
                const std::size_t file = listing.out.find("," + before + ",,");
                ASSERT_NE(file, std::string::npos);
                EXPECT_GT(listing.out.find(row), file) << "listed after its file";
                before = stream;
                streams += 1;
            }
        }
        // Keeps the test from passing when an image's manifest yields no streams to compare.
        EXPECT_GE(streams, 2u);
    }
}

// Deleted files go into the folders they were in; a folder of that name already there is
// left alone and the extraction makes its own beside it; nothing is replaced.
TEST_F(Extraction, DeletedFilesLandInTheirFoldersAndNothingIsReplaced) {
    fs::create_directories(out_ + "/doomed");
    // The file already there has the same path as a deleted file on the volume, so the two would
    // collide if the folder were reused.
    std::ofstream(out_ + "/doomed/small.txt") << "mine";
    auto result = Extract({out_, fixtures::ImagePath("jfs-indexed.img")});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    std::ifstream mine(out_ + "/doomed/small.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(mine)), std::istreambuf_iterator<char>()), "mine");
    const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-indexed.img");
    for (const char* path : {"/doomed/small.txt", "/doomed/large.bin", "/doomed/tree/sub/two.bin"}) {
        SCOPED_TRACE(path);
        const fixtures::Entry* entry = manifest.find(path);
        ASSERT_NE(entry, nullptr);
        // substr(7) cuts off "/doomed", so "/doomed/small.txt" is looked for as "doomed
        // (1)/small.txt". The digest is dereferenced unchecked, so a path added to this list needs
        // one in the manifest.
        EXPECT_EQ(Sha256Of(out_ + "/doomed (1)" + std::string(path).substr(7)), *entry->sha256);
    }
}

TEST_F(Extraction, OnlyTakesTheFilesItsPatternNames) {
    auto result = Extract({out_, "--only", "*.txt", fixtures::ImagePath("jfs-indexed.img")});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    std::map<std::string, fs::path> written = FilesBelow(out_);
    // With nothing written, the loop below would pass without checking a file.
    ASSERT_FALSE(written.empty());
    for (const auto& [path, file] : written) EXPECT_EQ(fs::path(path).extension(), ".txt") << path;
}

TEST_F(Extraction, AFolderThatFillsUpEndsWithCode3AndKeepsWhatWasWritten) {
    const std::string small = out_ + "/small";
    fs::create_directories(small);
    // A 1 MiB file system of its own makes the destination run out of space without touching the
    // real disk.
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a 1 MiB tmpfs here (needs root): " << std::strerror(errno);
    // Written after the mount, so that it lies on the small file system; made earlier, it would be
    // hidden beneath it.
    std::ofstream(small + "/before.txt") << "written before the extraction";
    auto result = Extract({small, "--recovery", fixtures::ImagePath("jfs-indexed.img")});
    EXPECT_EQ(result.exitCode, 3) << result.out;
    EXPECT_NE(result.out.find("Not saved:"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("big/few-mib.bin"), std::string::npos) << result.out;
    std::ifstream before(small + "/before.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>()),
              "written before the extraction");
    const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-indexed.img");
    std::size_t whole = 0;
    for (const auto& [path, file] : FilesBelow(small)) {
        // The first file is not from the volume, and a file ending in ".incomplete" is not
        // expected to match a digest. Whatever else is there must be in the manifest with its full
        // content.
        if (path == "before.txt" || file.extension() == ".incomplete") continue;
        SCOPED_TRACE(path);
        const fixtures::Entry* entry = manifest.find("/" + path);
        ASSERT_NE(entry, nullptr);
        if (entry->sha256) {
            EXPECT_EQ(Sha256Of(file), *entry->sha256);
        }
        whole += 1;
    }
    // At least one file must have been finished before the space ran out, or the loop above would
    // have proved nothing.
    EXPECT_GT(whole, 0u);
    // The stream `before` still has a file open here, so a plain unmount would fail as busy;
    // MNT_DETACH takes the mount away at once. It must be gone before TearDown, which cannot
    // remove a folder that is a mount point.
    umount2(small.c_str(), MNT_DETACH);
}

// The exit codes tell the two kinds of failure apart: 2 for a command line that is wrong, 1 for a
// volume or destination that cannot be used.
TEST_F(Extraction, WrongLinesAndVolumesEndBeforeWriting) {
    EXPECT_EQ(Extract({out_}).exitCode, 2);
    EXPECT_EQ(Extract({out_, "--bogus", "v"}).exitCode, 2);
    auto missing = Extract({out_ + "/new", "/no/such/volume"});
    EXPECT_EQ(missing.exitCode, 1) << missing.out;
    EXPECT_NE(missing.out.find("cannot open /no/such/volume"), std::string::npos) << missing.out;
    // Neither "a" nor "a/b" exists. Just the last folder of a destination may be missing, so this
    // ends with 1 although the volume is good.
    auto noFolder = Extract({out_ + "/a/b", fixtures::ImagePath("jfs-indexed.img")});
    EXPECT_EQ(noFolder.exitCode, 1) << noFolder.out;
}

}  // namespace
