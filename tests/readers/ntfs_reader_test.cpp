// The NTFS reader through the library's exports, on volumes ntfs-3g wrote: listings,
// file bytes (resident, fragmented, sparse, compressed, attribute lists) and the record
// enumeration against the manifests.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <map>
#include <set>

#include "date_time.h"
#include "fixtures.h"
#include "inode_info_check.h"
#include "semaphores.h"
#include "volume_helpers.h"

using fixtures::Entry;
using fixtures::Manifest;
using testing_support::OpenVolume;

namespace {

// The initialiser sets the locale of the whole process as a side effect. setlocale returns null
// when C.UTF-8 is not installed, and the tests then stop at their first assertion instead of
// comparing names under another locale.
const bool kUtf8Locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

// The parameter is an image file name, so each test runs once per image. GoogleTest builds a new
// fixture for every test, which gives each one a freshly opened volume; a fatal failure in SetUp
// keeps the test body from running.
class NtfsImage : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(kUtf8Locale);
        TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
        manifest = &fixtures::LoadManifest(GetParam());
        ASSERT_EQ(volume.open(fixtures::ImagePath(GetParam())), 0u);
    }
    // Borrowed from the reference LoadManifest returns. The tests keep Entry pointers into it, so
    // it has to outlive them.
    const Manifest* manifest = nullptr;
    OpenVolume volume;
};

bool IsMetadataName(const std::string& name) { return !name.empty() && name[0] == '$'; }

}  // namespace

TEST_P(NtfsImage, OpenFillsTheVolumeFields) {
    std::uint32_t cluster = manifest->raw.at("cluster_size").get<std::uint32_t>();
    EXPECT_EQ(volume.get()->blockSize, cluster);
    // The shift and the size must describe the same cluster: 4096 bytes needs l2BlockSize 12,
    // since 1 << 12 is 4096.
    EXPECT_EQ(1u << volume.get()->l2BlockSize, cluster);
    // The volume size is counted in clusters. The division is done in floating point and one
    // cluster of difference is allowed, as the image need not be an exact number of clusters.
    EXPECT_NEAR(static_cast<double>(volume.get()->volumeSize),
                manifest->raw.at("bytes").get<double>() / cluster, 1.0);
    EXPECT_GT(volume.get()->inodeLimit, 1500u);
}

// Walks the tree with an explicit stack instead of recursion. Each directory's expected children
// go into a map and are erased as the reader lists them, so whatever is left over was missed, and
// a name listed a second time is no longer found.
TEST_P(NtfsImage, DirectoryTreeMatchesTheManifest) {
    std::vector<const Entry*> pending{manifest->find("/")};
    std::size_t listed = 0;
    while (!pending.empty()) {
        const Entry* directory = pending.back();
        pending.pop_back();
        // The root is asked for as 2, whatever inode the manifest holds for it; other directories
        // go by their manifest number.
        std::uint32_t inode = directory->path == "/" ? 2 : directory->inode;
        std::vector<FileEntry> entries = testing_support::ListDirectory(volume.get(), inode, 1);
        std::map<std::string, const Entry*> expected;
        for (const Entry* child : manifest->children(directory->path, false)) expected[child->name()] = child;
        std::set<std::uint32_t> seen;
        for (const FileEntry& got : entries) {
            // NTFS keeps its root directory in record 5 and system files such as $MFT in the
            // records before it. A listing must leave these out, the root's entry for itself
            // included.
            EXPECT_GT(got.inode, 5u) << got.name;
            // The insert stands first so that the record is noted in every directory; only
            // /attrlist may list one record under several names.
            EXPECT_TRUE(seen.insert(got.inode).second || directory->path == "/attrlist")
                << directory->path << ": " << got.name << " listed twice";
            // The system files left in the root have no manifest entry to match. They are skipped
            // only after the two record checks above, which therefore apply to them too.
            if (directory->path == "/" && IsMetadataName(got.name)) continue;
            auto match = expected.find(got.name);
            // This has to be fatal, because the iterator is dereferenced next.
            ASSERT_NE(match, expected.end()) << directory->path << ": unexpected " << got.name;
            const Entry& want = *match->second;
            EXPECT_EQ(got.inode, want.inode) << want.path;
            if (want.type == "file") {
                EXPECT_EQ(got.size, want.size) << want.path;
            }
            EXPECT_EQ(got.attributes, want.type == "dir" ? FILE_ATTR_DIRECTORY : 0u) << want.path;
            readers::PackedDateTime write = readers::PackDateTime(static_cast<std::uint32_t>(want.mtime));
            EXPECT_EQ(got.writeDate, write.date) << want.path;
            EXPECT_EQ(got.writeTime, write.time) << want.path;
            if (want.type == "dir") pending.push_back(&want);
            // Erasing the map element leaves want valid, since it refers to the Entry in the
            // manifest and not to the map's own storage.
            expected.erase(match);
            ++listed;
        }
        EXPECT_TRUE(expected.empty()) << directory->path << ": " << expected.size() << " not listed, first "
                                      << (expected.empty() ? "" : expected.begin()->first);
    }
    std::size_t live = 0;
    for (const Entry& entry : manifest->entries) live += entry.deleted ? 0 : 1;
    // The root counts as live but is never listed as a child of anything, hence the one less. An
    // entry in a directory the walk did not reach would also make the totals differ.
    EXPECT_EQ(listed, live - 1);
}

// A listing goes on where the call before it stopped when asked for the entry after
// it, and walks from the start for any other position: whatever the batch size, and with
// other directories listed or entries asked for again in between, the same entries come.
TEST_P(NtfsImage, ListingsAreTheSameWhateverTheBatches) {
    const std::uint32_t wide = manifest->find("/wide1000")->inode;
    const std::uint32_t all = 5000;
    // Compares raw bytes, so everything in a FileEntry has to repeat exactly, including any bytes
    // after the end of the name. The sizes are compared first, which keeps memcmp inside both
    // arrays.
    auto same = [](const std::vector<FileEntry>& a, const std::vector<FileEntry>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(FileEntry)) == 0;
    };
    for (std::uint32_t directory : {wide, 2u}) {
        std::vector<FileEntry> whole = testing_support::ListDirectory(volume.get(), directory, 1, nullptr, all);
        // A result shorter than the batch size shows that the reference listing did not need a
        // second batch.
        ASSERT_LT(whole.size(), all);
        if (directory == wide) {
            ASSERT_GE(whole.size(), 1000u);
        }
        for (std::uint32_t batch : {1u, 16u}) {
            EXPECT_TRUE(same(testing_support::ListDirectory(volume.get(), directory, 1, nullptr, batch), whole))
                << "directory " << directory << " in batches of " << batch;
        }
    }

    std::vector<FileEntry> whole = testing_support::ListDirectory(volume.get(), wide, 1, nullptr, all);
    std::vector<FileEntry> pieces;
    std::vector<FileEntry> batch(16);
    std::uint32_t start = 0;
    // The round limit only stops a reader that never returns a short batch. With 1000 entries, 62
    // full batches give 992 and the next one returns 8, which ends the loop.
    for (int round = 0; round < 1000; ++round) {
        std::uint32_t count = 16;
        ASSERT_EQ(JFSReadDir(volume.get(), batch.data(), wide, 0, &count, start, 1), 0u);
        // The entries are saved before the extra calls below overwrite batch.
        pieces.insert(pieces.end(), batch.begin(), batch.begin() + count);
        if (count < 16) break;
        start += count;
        if (round % 3 == 0) {  // another directory between two calls
            std::uint32_t other = 16;
            ASSERT_EQ(JFSReadDir(volume.get(), batch.data(), 2, 0, &other, 1, 1), 0u);
        }
        if (round % 5 == 0) {  // the same batch asked for again, then one further back
            std::uint32_t again = 16;
            // start has already moved on, so start - count is the batch just received. In round 5
            // start is 96: this call rereads from 80, and the next one goes back to 48. The
            // comparison uses pieces because batch may have held another directory since.
            ASSERT_EQ(JFSReadDir(volume.get(), batch.data(), wide, 0, &again, start - count, 1), 0u);
            ASSERT_EQ(again, count);
            EXPECT_EQ(std::memcmp(batch.data(), pieces.data() + (start - count), count * sizeof(FileEntry)), 0);
            again = 0;
            ASSERT_EQ(JFSReadDir(volume.get(), batch.data(), wide, 0, &again, start / 2, 1), 0u);
        }
    }
    EXPECT_TRUE(same(pieces, whole));
}

TEST_P(NtfsImage, EveryLiveFileCopiesWithItsBytes) {
    platform::EventSemaphore progress;
    const std::uint64_t clusterSize = volume.get()->blockSize;
    std::set<std::uint32_t> copied;
    for (const Entry& entry : manifest->entries) {
        // Hard links share a record, so a second name for one already copied is skipped. The
        // insert comes last in the condition, so deleted entries and folders never enter the set.
        if (entry.deleted || entry.type != "file" || !copied.insert(entry.inode).second) continue;
        testing_support::CopyResult copy = testing_support::ReadWholeFile(volume.get(), entry.inode, progress.handle());
        EXPECT_EQ(copy.code, 0u) << entry.path;
        EXPECT_EQ(testing_support::Sha256Hex(copy.bytes), *entry.sha256) << entry.path;
        // Blocks count whole clusters while posts also count the partial last one: 10000 bytes in
        // 4096-byte clusters make 2 blocks and 3 posts. An empty file gives 0 for both.
        EXPECT_EQ(copy.blocks, entry.size / clusterSize) << entry.path << ": whole clusters";
        std::uint32_t posts = 0;
        // Done after each file, so that one file's posts do not add to the count of the next.
        progress.reset(posts);
        EXPECT_EQ(posts, (entry.size + clusterSize - 1) / clusterSize) << entry.path << ": one post per cluster read";
    }
    EXPECT_GT(copied.size(), 1400u);
}

TEST_P(NtfsImage, ReadsInsideAndAcrossCompressionUnitsGiveTheFileBytes) {
    const char* files[] = {"/compressed/text.bin", "/compressed/mixed.bin", "/compressed/noise.bin",
                           "/compressed/small.bin", "/fragmented/x.bin", "/sparse/holes.bin", "/sizes/size-00001.bin"};
    // Compression units are 16 clusters, so 65536 bytes with 4096-byte clusters and 8192 with
    // 512-byte ones. Offset 65536 is a unit boundary for both: {65000, 1000} crosses it and
    // {65536, 70000} starts on it.
    struct Range {
        std::uint64_t offset;
        std::uint32_t length;
    } ranges[] = {{0, 1},        {0, 4096},      {100, 10000},  {1000, 512},   {4095, 3},     {32768, 4096},
                  {65000, 1000}, {65536, 70000}, {70000, 100},  {131071, 2},   {200000, 9000}, {0, 300000}};
    for (const char* path : files) {
        const Entry* entry = manifest->find(path);
        ASSERT_NE(entry, nullptr) << path;
        std::vector<std::uint8_t> whole = testing_support::ReadWholeFile(volume.get(), entry->inode).bytes;
        // Once its hash is right, the whole copy can serve as the reference for the partial reads.
        ASSERT_EQ(testing_support::Sha256Hex(whole), *entry->sha256) << path;
        for (const Range& range : ranges) {
            // The buffer is larger than the request so that buffer[length] exists even when the
            // read is filled completely.
            std::vector<std::uint8_t> buffer(range.length + 16, 0xEE);
            std::uint32_t length = range.length;
            EXPECT_EQ(JFSRead(volume.get(), entry->inode, 0, range.offset, buffer.data(), &length), 0u) << path;
            // A read past the end succeeds with length 0, and one that runs over the end is
            // shortened: {100, 10000} on a 5000-byte file gives 4900. The offset is tested first
            // because the unsigned subtraction would wrap.
            std::uint64_t expected =
                range.offset >= whole.size() ? 0 : std::min<std::uint64_t>(range.length, whole.size() - range.offset);
            ASSERT_EQ(length, expected) << path << " @" << range.offset;
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + length, whole.begin() + static_cast<long>(range.offset)))
                << path << " @" << range.offset << "+" << range.length;
            // The byte just after the returned length must still hold its fill value.
            EXPECT_EQ(buffer[length], 0xEE);
        }
    }
}

TEST_P(NtfsImage, FindOfDeletedFilesListsTheRemovedFilesAndFoldersOnly) {
    std::uint32_t code = 1;
    std::map<std::uint32_t, FileEntry> found;
    for (const FileEntry& entry : testing_support::FindAll(volume.get(), 0, &code)) found[entry.inode] = entry;
    EXPECT_EQ(code, 0u);
    std::size_t removed = 0;
    for (const Entry& entry : manifest->entries) {
        if (entry.deleted && entry.type == "dir") {
            // A removed folder is listed as one, with its name and no data.
            ASSERT_EQ(found.count(entry.inode), 1u) << entry.path;
            // The fatal count check above matters here, as operator[] would insert a blank entry
            // for a missing record.
            EXPECT_NE(found[entry.inode].attributes & FILE_ATTR_DIRECTORY, 0u) << entry.path;
            EXPECT_EQ(found[entry.inode].name, entry.name());
            EXPECT_EQ(found[entry.inode].size, 0u) << entry.path;
            continue;
        }
        if (!entry.deleted || entry.type != "file") {
            EXPECT_EQ(found.count(entry.inode), 0u) << entry.path;
            continue;
        }
        ++removed;
        ASSERT_EQ(found.count(entry.inode), 1u) << entry.path;
        EXPECT_EQ(found[entry.inode].name, entry.name());
        EXPECT_EQ(found[entry.inode].size, entry.size) << entry.path;
        // A removed file is read by its record number through the same call as a live one.
        testing_support::CopyResult copy = testing_support::ReadWholeFile(volume.get(), entry.inode);
        EXPECT_EQ(copy.code, 0u) << entry.path;
        EXPECT_EQ(testing_support::Sha256Hex(copy.bytes), *entry.sha256) << entry.path;
    }
    // Keeps the test from passing on a manifest that has no removed files to check.
    EXPECT_EQ(removed, 5u);
}

TEST_P(NtfsImage, FindReturnsTheRecordsInUseInOrder) {
    std::vector<FileEntry> found;
    std::vector<FileEntry> batch(16);
    std::uint32_t next = 0;
    std::uint32_t lastCount = 16;
    for (int rounds = 0; rounds < 1000 && lastCount == 16; ++rounds) {
        lastCount = 16;
        ASSERT_EQ(JFSFind(volume.get(), batch.data(), next, 0, &lastCount, 1), 0u);
        found.insert(found.end(), batch.begin(), batch.begin() + lastCount);
        // The start position of JFSFind is a record number, not an entry index as in JFSReadDir. A
        // batch ending at record 70 continues from 71, and an empty batch leaves next alone and
        // ends the loop.
        if (lastCount) next = batch[lastCount - 1].inode + 1;
    }
    EXPECT_LT(lastCount, 16u) << "the bitmap ends";
    ASSERT_GT(found.size(), 16u);
    EXPECT_EQ(found[0].inode, 0u);
    EXPECT_STREQ(found[0].name, "$MFT");
    // Strictly rising numbers also rule out a record repeated where two batches meet.
    for (std::size_t i = 1; i < found.size(); ++i) EXPECT_LT(found[i - 1].inode, found[i].inode);
    std::map<std::uint32_t, const FileEntry*> byRecord;
    // The map points into found, which must not grow from here on.
    for (const FileEntry& entry : found) byRecord[entry.inode] = &entry;
    for (const Entry& entry : manifest->entries) {
        if (entry.path == "/") continue;
        auto record = byRecord.find(entry.inode);
        if (entry.deleted) {
            EXPECT_EQ(record, byRecord.end()) << entry.path << " was removed";
            continue;
        }
        ASSERT_NE(record, byRecord.end()) << entry.path;
        // A record with several links is listed under one name, which need not be this entry's, so
        // only single-link files are compared by name and size.
        if (entry.type == "file" && entry.nlink == 1) {
            EXPECT_EQ(record->second->size, entry.size) << entry.path;
            EXPECT_EQ(std::string(record->second->name), entry.name()) << entry.path;
        }
        EXPECT_EQ(record->second->attributes & FILE_ATTR_DIRECTORY, entry.type == "dir" ? FILE_ATTR_DIRECTORY : 0u)
            << entry.path;
    }
}

TEST_P(NtfsImage, ExtendedAttributesAreAnEmptyList) {
    std::uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(JFSReadEA(volume.get(), manifest->find("/ea/streams.txt")->inode, 0, buffer), 0u);
    // The list begins with its own length in four little-endian bytes. A length of 4 covers just
    // that field, so the list is empty, and the byte after it must be untouched.
    EXPECT_EQ(buffer[0] | buffer[1] << 8 | buffer[2] << 16 | buffer[3] << 24, 4);
    EXPECT_EQ(buffer[4], 0xEE);
}

// The full-precision inode query against the manifest: every time to the second, the
// mode Linux gives the file and the link count of each live file and folder.
TEST_P(NtfsImage, InodeInfoGivesTheManifestsTimesModeAndLinks) {
    // The manifest's walk read the folders after it noted their access times; ntfs-3g
    // gives every folder one link, whatever names its record counts.
    testing_support::ExpectInodeInfoOfTheManifest(
        volume.get(), *manifest,
        {false, false, INODE_INFO_TIMES | INODE_INFO_CREATION | INODE_INFO_LINKS | INODE_INFO_MODE_DERIVED});
}

INSTANTIATE_TEST_SUITE_P(Images, NtfsImage, ::testing::Values("ntfs-512.img", "ntfs-4096.img"), [](const auto& info) {
    std::string name = info.param;
    // Test names may hold only letters, digits and underscores, so the file name cannot be used as
    // it is. Dropping the 5 characters of "ntfs-" and the 4 of ".img" turns ntfs-512.img into
    // clusters512.
    return "clusters" + name.substr(5, name.size() - 9);
});

// A compressed file whose data attribute ntfs-3g split over extension records at clusters
// inside compression units: the unit across each split is decoded from both parts.
TEST(NtfsCompressedAttributeList, UnitsAcrossTheSplitsReadWhole) {
    // A plain TEST has no fixture, so the set-up steps of NtfsImage are repeated here.
    ASSERT_TRUE(kUtf8Locale);
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    const char* image = "ntfs-compressed-list.img";
    const Manifest& manifest = fixtures::LoadManifest(image);
    OpenVolume volume;
    ASSERT_EQ(volume.open(fixtures::ImagePath(image)), 0u);
    const Entry* listed = manifest.find("/compressed/listed.bin");
    ASSERT_NE(listed, nullptr);
    for (const Entry& entry : manifest.entries) {
        if (entry.type != "file") continue;
        testing_support::CopyResult copy = testing_support::ReadWholeFile(volume.get(), entry.inode);
        EXPECT_EQ(copy.code, 0u) << entry.path;
        EXPECT_EQ(testing_support::Sha256Hex(copy.bytes), *entry.sha256) << entry.path;
    }
    std::vector<std::uint8_t> whole = testing_support::ReadWholeFile(volume.get(), listed->inode).bytes;
    ASSERT_EQ(testing_support::Sha256Hex(whole), *listed->sha256);
    const std::uint64_t cluster = volume.get()->blockSize;
    std::size_t inside = 0;
    for (const auto& part : manifest.raw.at("data_parts")) {
        std::uint64_t vcn = part.at("vcn").get<std::uint64_t>();
        // A part that starts on a multiple of 16 clusters begins a new unit, so no unit is shared
        // between two parts there.
        if (vcn % 16 == 0) continue;
        ++inside;
        // Integer division rounds down to the unit: a split at cluster 20 belongs to the unit that
        // starts at cluster 16.
        const std::uint64_t unitStart = vcn / 16 * 16 * cluster;
        // From the unit's start, from just before the split, from the split, and past the unit.
        for (std::uint64_t offset : {unitStart, vcn * cluster - 700, vcn * cluster, vcn * cluster + 1}) {
            // The lengths fall on different sides of the split. From 700 bytes before it, 600
            // bytes stop 100 short of it, while 9000 run across it.
            for (std::uint32_t want : {1u, 600u, 9000u, 40000u}) {
                std::vector<std::uint8_t> buffer(want);
                std::uint32_t length = want;
                EXPECT_EQ(JFSRead(volume.get(), listed->inode, 0, offset, buffer.data(), &length), 0u)
                    << "@" << offset << "+" << want;
                // Full length is demanded each time, so the file has to reach at least 40001 bytes
                // past every split tested.
                ASSERT_EQ(length, want) << "@" << offset;
                EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), whole.begin() + static_cast<long>(offset)))
                    << "@" << offset << "+" << want;
            }
        }
    }
    EXPECT_GE(inside, 1u) << "the volume splits the attribute inside a compression unit";
}
