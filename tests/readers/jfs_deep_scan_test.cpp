// The deep scan (JFSFind with all = 2) on a volume the Linux kernel wrote, where whole
// folders were removed and the driver released their inode extents: every removed file
// whose dinode is still there comes back with its bytes, named with its folder or not
// at all; the plain scan is not changed by it.
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <set>
#include <string>

#include "fixtures.h"
#include "volume_helpers.h"

using fixtures::Entry;
using testing_support::OpenVolume;

namespace {

// Checks the scan of a real image against the manifest that lists what the image held. The fixture
// opens the volume anew for each test, keptRemovedFiles gives the files that must come back, and
// scan gathers what the reader lists, keyed by inode number. The tests then compare sizes,
// contents, names and folders. Scans within one test share the open volume, which is how an effect
// of one scan on the next would show.
const bool kUtf8Locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
constexpr const char* kImage = "jfs-folders.img";
constexpr std::uint32_t kDeep = 2;

class DeepScan : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kUtf8Locale);
        manifest = &fixtures::LoadManifest(kImage);
        ASSERT_EQ(volume.open(fixtures::ImagePath(kImage)), 0u);
    }
    // Removed files whose dinode the volume still holds where it lay.
    std::vector<const Entry*> keptRemovedFiles() const {
        // Empty files are left out. The pointers lead into manifest->entries and are valid only as
        // long as the manifest is.
        std::vector<const Entry*> files;
        for (const Entry& e : manifest->entries)
            if (e.deleted && e.type == "file" && e.size != 0 && manifest->raw["entries"].size() != 0 &&
                KeptDinode(e))
                files.push_back(&e);
        return files;
    }
    bool KeptDinode(const Entry& e) const {
        // The flag is read from the raw JSON by path; an entry without it counts as not kept.
        for (const auto& raw : manifest->raw["entries"])
            if (raw["path"] == e.path) return raw.value("dinode_kept", false);
        return false;
    }
    std::map<std::uint32_t, FileEntry> scan(std::uint32_t all) {
        // Starting from 1 means that a call which never sets the code fails the check below.
        std::uint32_t code = 1;
        std::map<std::uint32_t, FileEntry> byInode;
        for (const FileEntry& f : testing_support::FindAll(volume.get(), all, &code)) byInode[f.inode] = f;
        EXPECT_EQ(code, 0u);
        return byInode;
    }
    std::string folderOf(std::uint32_t inode) {
        char folder[1024] = {};
        EXPECT_EQ(JFSQueryFolder(volume.get(), inode, 0, folder, sizeof folder), 0u);
        return folder;
    }
    const fixtures::Manifest* manifest = nullptr;
    OpenVolume volume;
};

// "/gone-small/s2.txt" gives "/gone-small", while a file directly under the root, with its slash
// at 0, gives "/" and not an empty string.
std::string FolderOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

TEST_F(DeepScan, TheFixtureReleasedInodeExtents) {
    std::map<std::uint32_t, FileEntry> plain = scan(0);
    // Counts the kept files the plain scan misses. If it reached them all, the other tests could
    // pass without the deep scan doing anything.
    std::size_t unreached = 0;
    for (const Entry* e : keptRemovedFiles()) unreached += plain.count(e->inode) == 0;
    EXPECT_GE(unreached, 200u) << "most removed files lie in extents the map released";
}

TEST_F(DeepScan, EveryRemovedFileStillOnDiskIsListedAndCopiesByteForByte) {
    std::map<std::uint32_t, FileEntry> found = scan(kDeep);
    for (const Entry* e : keptRemovedFiles()) {
        auto it = found.find(e->inode);
        // Fatal, because the iterator is dereferenced right after.
        ASSERT_NE(it, found.end()) << e->path << " #" << e->inode;
        EXPECT_EQ(it->second.size, e->size) << e->path;
        EXPECT_EQ(it->second.attributes & FILE_ATTR_DIRECTORY, 0u) << e->path;
        testing_support::CopyResult copy = testing_support::ReadWholeFile(volume.get(), e->inode);
        EXPECT_EQ(copy.code, 0u) << e->path;
        EXPECT_EQ(testing_support::Sha256Hex(copy.bytes), *e->sha256) << e->path;
        std::vector<std::uint8_t> head(100);
        std::uint32_t length = static_cast<std::uint32_t>(head.size());
        EXPECT_EQ(JFSRead(volume.get(), e->inode, 0, 0, head.data(), &length), 0u) << e->path;
        // A read past the end is cut to the file: 40 bytes give 40, while 9000 bytes fill the
        // buffer of 100.
        EXPECT_EQ(length, std::min<std::uint64_t>(e->size, head.size())) << e->path;
    }
}

TEST_F(DeepScan, ListsNothingLiveAndNothingTheManifestDoesNotHold) {
    std::set<std::uint32_t> removed, live;
    // Removed folders land in `removed` too, since the type is not looked at. A number held by
    // both a removed and a live entry is in both sets, and listing it fails the live check.
    for (const Entry& e : manifest->entries) (e.deleted ? removed : live).insert(e.inode);
    for (const auto& [inode, entry] : scan(kDeep)) {
        EXPECT_EQ(live.count(inode), 0u) << "live inode listed: #" << inode;
        EXPECT_EQ(removed.count(inode), 1u) << "an inode no file had: #" << inode << " " << entry.name;
    }
}

TEST_F(DeepScan, NamesMostRemovedFilesWithTheirFoldersAndNoneWrongly) {
    std::map<std::uint32_t, FileEntry> found = scan(kDeep);
    std::size_t named = 0;
    const std::vector<const Entry*> files = keptRemovedFiles();
    for (const Entry* e : files) {
        const FileEntry& got = found.at(e->inode);
        // A missing name or folder is tolerated here and merely lowers the count; a wrong one
        // fails at once.
        if (got.name[0] == '\0') continue;
        EXPECT_EQ(std::string(got.name), e->name()) << e->path << " #" << e->inode;
        const std::string folder = folderOf(e->inode);
        if (folder.empty()) continue;
        EXPECT_EQ(folder, FolderOfPath(e->path)) << e->path;
        // Checked again because the EXPECTs above do not stop the loop, and a wrong name must not
        // count as named.
        if (got.name == e->name() && folder == FolderOfPath(e->path)) ++named;
    }
    // Nine in ten without fractions: of 300 files, 270 must be named.
    EXPECT_GE(named * 10, files.size() * 9) << named << " of " << files.size() << " named with their folders";
}

TEST_F(DeepScan, LeavesThePlainScanAsItWas) {
    std::map<std::uint32_t, FileEntry> before = scan(0);
    scan(kDeep);
    std::map<std::uint32_t, FileEntry> after = scan(0);
    // Equal sizes, with each earlier inode present afterwards, mean that the two scans list the
    // same set.
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [inode, entry] : before) {
        ASSERT_EQ(after.count(inode), 1u) << inode;
        EXPECT_STREQ(after.at(inode).name, entry.name) << inode;
        EXPECT_EQ(after.at(inode).size, entry.size) << inode;
    }
    // The deep scan has to add to the plain result, not replace it.
    for (const auto& [inode, entry] : before) EXPECT_EQ(scan(kDeep).count(inode), 1u) << "the deep scan lists #" << inode;
}

TEST_F(DeepScan, CancelledScanStopsAndAFreshOneFindsEverything) {
    // Set before the call, so the scan is cancelled from the start and has to report no entries,
    // bringing `count` from 16 down to 0.
    volume.get()->scanCancel = 1;
    std::uint32_t count = 16;
    std::vector<FileEntry> batch(count);
    EXPECT_EQ(JFSFind(volume.get(), batch.data(), 2, 0, &count, kDeep), JTE_CANCELLED);
    EXPECT_EQ(count, 0u);
    // The flag must be cleared before the next scan, or that one would be cancelled as well.
    volume.get()->scanCancel = 0;
    // A lower bound, since the expected list leaves out folders and empty files that the scan may
    // return.
    EXPECT_GE(scan(kDeep).size(), keptRemovedFiles().size());
    EXPECT_EQ(volume.get()->spare, 1000u) << "the progress word ends at the whole volume";
}
