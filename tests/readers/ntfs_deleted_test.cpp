// The NTFS deleted-file scan through the library's exports, on a volume ntfs-3g wrote and
// then removed files of every kind from, some of them after new files took their
// clusters (ntfs-deleted.img; its manifest says which, and what The Sleuth Kit's icat
// recovered of each).
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <set>

#include "date_time.h"
#include "fixtures.h"
#include "result_codes.h"
#include "volume_helpers.h"

using fixtures::Entry;
using testing_support::OpenVolume;

namespace {

// Runs during static initialisation, before a test starts. setlocale returns null when the locale
// is not installed, and SetUp then stops the test before it compares file names.
const bool kUtf8Locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

// A removed file of the manifest; hard links share one record and so one of these.
struct Removed {
    const Entry* entry = nullptr;
    bool reused = false;            // new files took its clusters
    bool listCut = false;           // its attribute list was cut short past the first part
    bool sleuthkitWhole = false;    // icat gave its bytes whole when the image was made
    std::set<std::string> names;
};

class NtfsDeleted : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kUtf8Locale);
        TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
        manifest = &fixtures::LoadManifest("ntfs-deleted.img");
        ASSERT_EQ(volume.open(fixtures::ImagePath("ntfs-deleted.img")), 0u);
        const auto& raw = manifest->raw.at("entries");
        for (std::size_t i = 0; i < manifest->entries.size(); ++i) {
            const Entry& entry = manifest->entries[i];
            if (!entry.deleted || entry.type != "file") continue;
            Removed& r = removed[entry.inode];
            r.entry = &entry;
            r.reused = raw[i].at("data") == "reused";
            r.listCut = raw[i].at("data") == "list cut";
            r.sleuthkitWhole = raw[i].at("sleuthkit").get<std::string>().starts_with("recovered whole");
            r.names.insert(entry.name());
        }
        for (const auto& scaffold : manifest->raw.at("scaffolding")) scaffolding.insert(scaffold.at("inode").get<std::uint32_t>());
        for (const Entry& entry : manifest->entries)
            if (entry.deleted && entry.type == "dir") removedFolders[entry.inode] = &entry;
    }

    // Gathers the deleted-file listing by record number. The code starts at 1 so that a call which
    // leaves it unset fails the check, and emplace returns false for a record that came before.
    std::map<std::uint32_t, FileEntry> Scan() {
        std::uint32_t code = 1;
        std::map<std::uint32_t, FileEntry> found;
        for (const FileEntry& entry : testing_support::FindAll(volume.get(), 0, &code)) {
            EXPECT_TRUE(found.emplace(entry.inode, entry).second) << entry.inode << " listed twice";
        }
        EXPECT_EQ(code, 0u);
        return found;
    }

    const fixtures::Manifest* manifest = nullptr;
    OpenVolume volume;
    std::map<std::uint32_t, Removed> removed;
    std::set<std::uint32_t> scaffolding;  // the generator's own removed helper files
    std::map<std::uint32_t, const Entry*> removedFolders;
};

}  // namespace

TEST_F(NtfsDeleted, ScanListsEveryRemovedFileWithItsFactsAndNoLiveOne) {
    std::map<std::uint32_t, FileEntry> found = Scan();
    ASSERT_GT(removed.size(), 50u);
    for (const auto& [inode, r] : removed) {
        auto it = found.find(inode);
        ASSERT_NE(it, found.end()) << r.entry->path << " not listed";
        const FileEntry& got = it->second;
        EXPECT_EQ(got.size, r.entry->size) << r.entry->path;
        EXPECT_EQ(got.attributes & FILE_ATTR_DIRECTORY, 0u) << r.entry->path;
        readers::PackedDateTime write = readers::PackDateTime(static_cast<std::uint32_t>(r.entry->mtime));
        EXPECT_EQ(got.writeDate, write.date) << r.entry->path;
        EXPECT_EQ(got.writeTime, write.time) << r.entry->path;
        // ntfs-3g empties the extension record that held the names of a file whose list it cut.
        if (r.listCut) {
            EXPECT_STREQ(got.name, "") << r.entry->path;
            continue;
        }
        EXPECT_EQ(r.names.count(got.name), 1u) << r.entry->path << " listed as " << got.name;
    }
    for (const Entry& entry : manifest->entries)
        if (!entry.deleted) {
            EXPECT_EQ(found.count(entry.inode), 0u) << entry.path << " is not removed";
        }
    for (const auto& [inode, folder] : removedFolders) {
        auto it = found.find(inode);
        ASSERT_NE(it, found.end()) << folder->path << " not listed";
        EXPECT_NE(it->second.attributes & FILE_ATTR_DIRECTORY, 0u) << folder->path;
    }
    for (const auto& [inode, got] : found)
        EXPECT_TRUE(removed.count(inode) || scaffolding.count(inode) || removedFolders.count(inode))
            << inode << " " << got.name << ": not removed";
}

TEST_F(NtfsDeleted, IntactAndListCutFilesCopyByteForByteAndReusedClustersAreRefused) {
    std::size_t copied = 0, sleuthkit = 0;
    for (const auto& [inode, r] : removed) {
        testing_support::CopyResult copy = testing_support::ReadWholeFile(volume.get(), inode);
        std::vector<std::uint8_t> head(4096, 0xEE);
        std::uint32_t length = 4096;
        std::uint32_t readCode = JFSRead(volume.get(), inode, 0, 0, head.data(), &length);
        sleuthkit += r.sleuthkitWhole;
        if (r.reused) {
            EXPECT_EQ(copy.code, JTE_FILE_OVERWRITTEN) << r.entry->path;
            EXPECT_EQ(readCode, JTE_FILE_OVERWRITTEN) << r.entry->path;
            EXPECT_EQ(length, 0u) << r.entry->path;
            continue;
        }
        // A cut list still names the later parts in its clusters past its end.
        ASSERT_EQ(copy.code, 0u) << r.entry->path;
        EXPECT_EQ(testing_support::Sha256Hex(copy.bytes), *r.entry->sha256) << r.entry->path;
        ASSERT_EQ(readCode, 0u) << r.entry->path;
        ASSERT_EQ(length, std::min<std::uint64_t>(4096, copy.bytes.size())) << r.entry->path;
        EXPECT_TRUE(std::equal(head.begin(), head.begin() + length, copy.bytes.begin())) << r.entry->path;
        copied += testing_support::Sha256Hex(copy.bytes) == *r.entry->sha256;
    }
    EXPECT_GT(copied, sleuthkit) << "icat fails on the list-cut file, the scan must not";
}

TEST_F(NtfsDeleted, ScanBatchesFromAStartRecordAndStopsAtTheCancelWord) {
    std::map<std::uint32_t, FileEntry> found = Scan();
    ASSERT_GT(found.size(), 20u);
    std::vector<std::uint32_t> records;
    for (const auto& [inode, entry] : found) records.push_back(inode);

    std::vector<FileEntry> batch(5);
    std::uint32_t count = 5;
    // The start is a record number and is itself included: a batch of 5 from records[10] holds
    // records[10] to records[14].
    ASSERT_EQ(JFSFind(volume.get(), batch.data(), records[10], 0, &count, 0), 0u);
    ASSERT_EQ(count, 5u);
    for (std::uint32_t i = 0; i < count; ++i) EXPECT_EQ(batch[i].inode, records[10 + i]);
    count = 5;
    ASSERT_EQ(JFSFind(volume.get(), batch.data(), records.back() + 1, 0, &count, 0), 0u);
    EXPECT_EQ(count, 0u) << "nothing after the last removed record";

    // Set before the calls, so both the deleted scan (last argument 0) and the scan of records in
    // use (1) must stop without an entry.
    volume.get()->scanCancel = 1;
    count = 5;
    EXPECT_EQ(JFSFind(volume.get(), batch.data(), 0, 0, &count, 0), JTE_CANCELLED);
    EXPECT_EQ(count, 0u);
    count = 5;
    EXPECT_EQ(JFSFind(volume.get(), batch.data(), 0, 0, &count, 1), JTE_CANCELLED);
    EXPECT_EQ(count, 0u);
    volume.get()->scanCancel = 0;
}

TEST_F(NtfsDeleted, FolderOfARemovedFileFollowsItsNameUpToTheRoot) {
    auto folderOf = [this](std::uint32_t inode, std::uint32_t size = 1024) {
        std::vector<char> folder(size, 'x');
        std::uint32_t code = JFSQueryFolder(volume.get(), inode, 0, folder.data(), size);
        return std::make_pair(code, std::string(folder.data()));
    };
    for (const auto& [inode, r] : removed) {
        // Links of one record all lie in one folder on this volume. ntfs-3g removed
        // /keep/attrlist, whose index had grown an attribute list, without its name.
        // Its index, though, went on: the files' folder is named for its record number.
        std::string path = r.entry->path;
        std::string expected = r.listCut ? ""
                               : path.starts_with("/keep/attrlist/")
                                   ? "/" + std::to_string(manifest->find("/keep/attrlist")->inode)
                                   : path.substr(0, path.rfind('/'));
        EXPECT_EQ(folderOf(inode), std::make_pair(0u, expected)) << path;
    }
    const Entry* live = manifest->find("/keep/listed-y.bin");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(folderOf(live->inode), std::make_pair(0u, std::string("/keep")));
    const Entry* top = manifest->find("/keep");
    EXPECT_EQ(folderOf(top->inode), std::make_pair(0u, std::string("/")));
    const Entry* deep = manifest->find("/reused/compressed/text.bin");
    EXPECT_EQ(folderOf(deep->inode, 19), std::make_pair(0u, std::string("/reused/compressed")));
    EXPECT_EQ(folderOf(deep->inode, 18), std::make_pair(ERROR_BUFFER_OVERFLOW, std::string()));
    EXPECT_EQ(folderOf(5000000), std::make_pair(0u, std::string())) << "a record past the MFT";
}
