// The JFS reader through the library's exports, on volumes the Linux kernel wrote:
// listings, file bytes, the deleted-inode scan and extended attributes against the
// manifests.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "date_time.h"
#include "fixtures.h"
#include "inode_info_check.h"
#include "semaphores.h"
#include "test_support.h"
#include "volume_helpers.h"

using fixtures::Entry;
using fixtures::Manifest;
using testing_support::OpenVolume;

namespace {

// Names come out in the process code page, fixed at the first open.
const bool kUtf8Locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

// Each test below runs once per image named at the instantiation, with the file name as its
// parameter. GoogleTest builds a new fixture object for every run, so a test starts with its own
// volume and no listing or scan position is carried over from another test.
class JfsImage : public ::testing::TestWithParam<const char*> {
protected:
    // The locale is asserted before the open because the open fixes the code page that names are
    // converted to. A failed assertion here keeps the test body from running on a volume that is
    // not open.
    void SetUp() override {
        ASSERT_TRUE(kUtf8Locale);
        manifest = &fixtures::LoadManifest(GetParam());
        ASSERT_EQ(volume.open(fixtures::ImagePath(GetParam())), 0u);
    }
    // Points at the manifest that LoadManifest hands out by reference; the fixture does not own it
    // and must not free it.
    const Manifest* manifest = nullptr;
    OpenVolume volume;
};

// Only folders carry an attribute bit on these volumes; files and symbolic links are both expected
// to have 0.
std::uint32_t ExpectedAttributes(const Entry& entry) { return entry.type == "dir" ? FILE_ATTR_DIRECTORY : 0; }

// The inode number keeps entries apart when names cannot, as with deleted files that come out
// unnamed. The '#' also serves as a marker: the batch scan test finds the inode number in a line
// by it.
std::string Describe(const FileEntry& entry) {
    return std::string(entry.name) + " #" + std::to_string(entry.inode);
}

}  // namespace

// The expected size is read from the image itself and not from the manifest: 0x8008 is eight bytes
// into the primary superblock at 0x8000. The eight bytes go straight into an integer, so the
// comparison holds on a little-endian host.
TEST_P(JfsImage, OpenFillsTheVolumeFields) {
    EXPECT_EQ(volume.get()->blockSize, 4096u);
    EXPECT_EQ(volume.get()->l2BlockSize, 12);
    std::ifstream image(fixtures::ImagePath(GetParam()), std::ios::binary);
    image.seekg(0x8008);
    std::uint64_t aggregateSize = 0;
    image.read(reinterpret_cast<char*>(&aggregateSize), sizeof aggregateSize);
    EXPECT_EQ(volume.get()->volumeSize, aggregateSize);
    EXPECT_EQ(volume.get()->inodeLimit, 3u * 4096) << "one IAG: (1 + 2) x 4096";
}

// Walks the whole tree from the root with an explicit stack. Every folder met in a listing is
// pushed and listed later in its turn, so a wrong inode number for a folder also shows up as a
// wrong listing further on.
TEST_P(JfsImage, DirectoryTreeMatchesTheManifest) {
    std::vector<const Entry*> pending{manifest->find("/")};
    std::size_t directories = 0, listed = 0;
    while (!pending.empty()) {
        const Entry* directory = pending.back();
        pending.pop_back();
        ++directories;
        std::uint32_t code = 0;
        std::vector<FileEntry> entries = testing_support::ListDirectory(volume.get(), directory->inode, 1, &code);
        EXPECT_EQ(code, 0u) << directory->path;
        std::map<std::string, const Entry*> expected;
        for (const Entry* child : manifest->children(directory->path, false)) expected[child->name()] = child;
        // Equal counts, together with the erase after each match, make the comparison one to one.
        // A name listed twice would find its entry gone the second time, and a missing name would
        // leave the counts unequal.
        ASSERT_EQ(entries.size(), expected.size()) << directory->path;
        std::string previous;
        for (const FileEntry& got : entries) {
            auto match = expected.find(got.name);
            ASSERT_NE(match, expected.end()) << directory->path << ": unexpected " << Describe(got);
            const Entry& want = *match->second;
            EXPECT_EQ(got.inode, want.inode) << want.path;
            // A folder's size is left unchecked; only files and links are compared with the
            // manifest here.
            if (want.type != "dir") {
                EXPECT_EQ(got.size, want.size) << want.path;
            }
            EXPECT_EQ(got.attributes, ExpectedAttributes(want)) << want.path;
            // The reader gives times as packed date and time pairs, so the manifest's seconds are
            // packed the same way before comparing. The creation fields are expected to hold the
            // inode's change time, not a creation time.
            readers::PackedDateTime write = readers::PackDateTime(static_cast<std::uint32_t>(want.mtime));
            readers::PackedDateTime change = readers::PackDateTime(static_cast<std::uint32_t>(want.ctime));
            EXPECT_EQ(got.writeDate, write.date) << want.path;
            EXPECT_EQ(got.writeTime, write.time) << want.path;
            EXPECT_EQ(got.creationDate, change.date) << want.path;
            EXPECT_EQ(got.creationTime, change.time) << want.path;
            EXPECT_EQ(got.eaSize == 0, want.xattrs.empty()) << want.path;
            // The pointer refers to the manifest's own entry, not to the map's node, so it stays
            // valid after the erase below and after the map is gone.
            if (want.type == "dir") pending.push_back(&want);
            expected.erase(match);
            ++listed;
        }
        // Nothing on these volumes is listed with a link count of 0.
        EXPECT_TRUE(testing_support::ListDirectory(volume.get(), directory->inode, 0).empty()) << directory->path;
    }
    // The root is in the manifest but is no folder's child, so the walk visits it without ever
    // counting it as listed; hence the one less in the comparison.
    std::size_t live = 0;
    for (const Entry& entry : manifest->entries) live += entry.deleted ? 0 : 1;
    EXPECT_GT(directories, 15u);
    EXPECT_EQ(listed, live - 1) << "every live entry but the root is listed once";
}

TEST_P(JfsImage, EveryLiveFileCopiesWithItsBytes) {
    // One semaphore serves all the files. The reset after each copy both reads the number of posts
    // and clears it; without it the next file's count would include this one's.
    platform::EventSemaphore progress;
    for (const Entry& entry : manifest->entries) {
        if (entry.deleted || entry.type != "file") continue;
        testing_support::CopyResult copy = testing_support::ReadWholeFile(volume.get(), entry.inode, progress.handle());
        EXPECT_EQ(copy.code, 0u) << entry.path;
        EXPECT_EQ(testing_support::Sha256Hex(copy.bytes), *entry.sha256) << entry.path;
        // Rounds the size up to whole blocks: 10000 bytes give 14095 / 4096 = 3, 4096 bytes give 1
        // and an empty file gives 0. The copy may report one block more than that, but not fewer.
        std::uint64_t blocks = (entry.size + 4095) / 4096;
        EXPECT_GE(copy.blocks, blocks) << entry.path;
        EXPECT_LE(copy.blocks, blocks + 1) << entry.path;
        std::uint32_t posts = 0;
        progress.reset(posts);
        EXPECT_EQ(posts, copy.blocks) << entry.path << ": one post per block";
    }
}

// A symbolic link's data is its target, a short one kept in the inode itself: the whole
// copy and reads from any offset give the target's bytes and no more.
TEST_P(JfsImage, ALinksDataIsItsTarget) {
    std::size_t links = 0;
    for (const Entry& entry : manifest->entries) {
        if (entry.deleted || entry.type != "symlink") continue;
        SCOPED_TRACE(entry.path);
        links += 1;
        testing_support::CopyResult copy = testing_support::ReadWholeFile(volume.get(), entry.inode, 0);
        EXPECT_EQ(copy.code, 0u);
        EXPECT_EQ(std::string(copy.bytes.begin(), copy.bytes.end()), entry.target);
        // The three offsets are the start, a place inside the target and its exact end, where the
        // read must succeed with length 0. A link's target needs at least 3 bytes, since substr
        // throws on an offset past the end, and must fit the 512-byte buffer.
        for (std::size_t from : {std::size_t{0}, std::size_t{3}, entry.target.size()}) {
            char buffer[512] = {};
            std::uint32_t length = sizeof buffer;
            EXPECT_EQ(JFSRead(volume.get(), entry.inode, 0, from, buffer, &length), 0u) << from;
            EXPECT_EQ(std::string(buffer, length), entry.target.substr(from)) << from;
        }
    }
    // Runs only after the loop has found nothing, so a volume without links is reported as skipped
    // and not as passed.
    if (links == 0) GTEST_SKIP() << "no link on this volume";
}

// JFS keeps no named streams: none is listed, and a stream ordinal is refused.
TEST_P(JfsImage, FilesHaveNoNamedStreams) {
    for (const Entry& entry : manifest->entries) {
        if (entry.deleted || entry.type != "file") continue;
        StreamEntry streams[2];
        // On entry the count is the room in the array and on return the number of streams, so it
        // must be set again for every file.
        std::uint32_t count = 2;
        EXPECT_EQ(JFSQueryStreams(volume.get(), entry.inode, 0, streams, &count), 0u) << entry.path;
        EXPECT_EQ(count, 0u) << entry.path;
        std::uint8_t buffer[64];
        std::uint32_t length = sizeof buffer;
        // Ordinal 1 is the first that would name a stream; 0 is the file's own data. The refusal
        // must also set the length to 0, so that a caller who ignores the code takes no bytes from
        // the buffer.
        EXPECT_EQ(JFSRead(volume.get(), entry.inode, 1, 0, buffer, &length), ERROR_INVALID_PARAMETER) << entry.path;
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(testing_support::ReadWholeFile(volume.get(), entry.inode, 0, 1).code, ERROR_INVALID_PARAMETER);
    }
}

TEST_P(JfsImage, ReadsAcrossBlockAndExtentBoundariesGiveTheFileBytes) {
    const char* files[] = {"/big/few-mib.bin", "/frag/a.bin", "/frag/b.bin", "/sparse/holes.bin",
                           "/sizes/size-10000.bin", "/sizes/size-04097.bin"};
    // Ranges chosen around boundaries. {4095, 2} takes the last byte of block 0 and the first of
    // block 1; {8191, 8194} takes the last byte of block 1, blocks 2 and 3 whole and the first
    // byte of block 4. The three large offsets each cross a whole mebibyte, for example 1048000 +
    // 9000 passes 1048576. On the small files the same ranges run over the end or start beyond it.
    struct Range {
        std::uint64_t offset;
        std::uint32_t length;
    } ranges[] = {{0, 1},      {0, 4096},    {100, 10000},   {100, 50},       {4095, 2},
                  {4096, 4096}, {8191, 8194}, {1048000, 9000}, {2097000, 8000}, {3145700, 1000},
                  {0, 300000}};
    for (const char* path : files) {
        const Entry* entry = manifest->find(path);
        ASSERT_NE(entry, nullptr) << path;
        // The whole copy becomes the reference for the partial reads, so it is first checked
        // against the manifest's hash. Otherwise an error shared by both ways of reading could
        // pass unseen.
        std::vector<std::uint8_t> whole = testing_support::ReadWholeFile(volume.get(), entry->inode).bytes;
        ASSERT_EQ(testing_support::Sha256Hex(whole), *entry->sha256) << path;
        for (const Range& range : ranges) {
            // The 16 spare bytes and the fill value let the last check of the loop see a write
            // past the returned length, even when the read fills its whole range.
            std::vector<std::uint8_t> buffer(range.length + 16, 0xEE);
            std::uint32_t length = range.length;
            std::uint32_t code = JFSRead(volume.get(), entry->inode, 0, range.offset, buffer.data(), &length);
            EXPECT_EQ(code, 0u) << path << " @" << range.offset;
            // In a 10000-byte file, a read of 8194 bytes at 8191 gives min(8194, 1809) = 1809. An
            // offset at or past the end is handled first because the unsigned subtraction would
            // wrap round to a huge number.
            std::uint64_t expected = range.offset >= whole.size() ? 0 : std::min<std::uint64_t>(range.length, whole.size() - range.offset);
            // This must stop the test on a mismatch, because the comparison below walks both
            // buffers by the returned length.
            ASSERT_EQ(length, expected) << path << " @" << range.offset;
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + length, whole.begin() + static_cast<long>(range.offset)))
                << path << " @" << range.offset << "+" << range.length;
            EXPECT_EQ(buffer[length], 0xEE) << "nothing written past the length";
        }
    }
}

TEST_P(JfsImage, ScanFindsTheRemovedInodesAndNoLiveOne) {
    // Starts as a failure, so the check below passes only if the call really stored a success.
    std::uint32_t code = 1;
    std::vector<FileEntry> found = testing_support::FindAll(volume.get(), 0, &code);
    EXPECT_EQ(code, 0u);
    std::set<std::uint32_t> reported;
    for (const FileEntry& entry : found) reported.insert(entry.inode);
    std::size_t removed = 0;
    for (const Entry& entry : manifest->entries) {
        if (!entry.deleted) {
            EXPECT_EQ(reported.count(entry.inode), 0u) << entry.path << " is live";
            continue;
        }
        // A removed inode with neither data nor attributes may be reported or not; the test
        // demands neither.
        if (entry.size == 0 && entry.xattrs.empty()) continue;
        ++removed;
        EXPECT_EQ(reported.count(entry.inode), 1u) << entry.path;
        // Removed files must still copy back with their original bytes; for other types being
        // found is enough.
        if (entry.type == "file") {
            testing_support::CopyResult copy = testing_support::ReadWholeFile(volume.get(), entry.inode);
            EXPECT_EQ(copy.code, 0u) << entry.path;
            EXPECT_EQ(testing_support::Sha256Hex(copy.bytes), *entry.sha256) << entry.path;
        }
    }
    EXPECT_GE(removed, 8u);
}

// The names pass names a deleted file only with its own name, and tells the folder it
// was in. Prints the share named, which the volume's log and directories decide.
TEST_P(JfsImage, ScanNamesDeletedFilesAndTheirFoldersOrLeavesThemUnnamed) {
    std::uint32_t code = 1;
    std::vector<FileEntry> found = testing_support::FindAll(volume.get(), 0, &code);
    ASSERT_EQ(code, 0u);
    std::map<std::uint32_t, const Entry*> deleted;
    // Keyed by inode because that is all a scan result is sure to have: its name may be empty.
    for (const Entry& entry : manifest->entries)
        if (entry.deleted) deleted[entry.inode] = &entry;
    std::size_t named = 0, wrong = 0;
    for (const FileEntry& entry : found) {
        // The lookup throws for an inode the manifest does not list as deleted, so a stray scan
        // result fails the test here.
        const Entry* expected = deleted.at(entry.inode);
        char folder[1024];
        ASSERT_EQ(JFSQueryFolder(volume.get(), entry.inode, 0, folder, sizeof folder), 0u);
        if (entry.name[0] == '\0') {
            EXPECT_STREQ(folder, "") << expected->path << ": no folder without a name";
            continue;
        }
        const std::string path = expected->path;
        // Cuts the path at its last slash: "/a/b" gives "/a", while "/a" gives an empty string,
        // which the next line turns into "/" for the root.
        const std::string parent = path.substr(0, path.rfind('/'));
        bool right = entry.name == expected->name() && folder == (parent.empty() ? "/" : parent);
        EXPECT_TRUE(right) << entry.name << " in " << folder << " for " << path;
        (right ? named : wrong) += 1;
    }
    std::printf("%s: %zu of %zu deleted files named, %zu wrongly\n", GetParam(), named, found.size(), wrong);
    EXPECT_EQ(wrong, 0u);
    // Cross-multiplied to stay in whole numbers: 8 named of 10 found gives 800 >= 800 and passes,
    // 7 gives 700 and fails.
    EXPECT_GE(named * 100, found.size() * 80u) << "at least 80 percent named";

    char folder[8];
    // Takes the deleted inode with the highest number and offers room for 2 bytes. This relies on
    // that file having been named and having a folder path that does not fit; new images must keep
    // this true. The refused call must leave an empty string, not a cut-off path.
    EXPECT_EQ(JFSQueryFolder(volume.get(), deleted.rbegin()->first, 0, folder, 2), ERROR_BUFFER_OVERFLOW)
        << "a path longer than the room";
    EXPECT_STREQ(folder, "");
    EXPECT_EQ(JFSQueryFolder(volume.get(), manifest->find("/")->inode, 0, folder, sizeof folder), 0u);
    EXPECT_STREQ(folder, "") << "a live inode has no deleted name";
    EXPECT_EQ(JFSQueryFolder(volume.get(), 1, 0, nullptr, 8), ERROR_INVALID_PARAMETER);
}

TEST_P(JfsImage, ExtendedAttributesComeBackAsStoredLists) {
    for (const Entry& entry : manifest->entries) {
        if (entry.xattrs.empty()) continue;
        // JFSReadEA is not told how much room there is, so the buffer has to be large enough for
        // any list on these volumes.
        std::vector<std::uint8_t> buffer(128 * 1024);
        ASSERT_EQ(JFSReadEA(volume.get(), entry.inode, 0, buffer.data()), 0u) << entry.path;
        // The stored list: its length, then per attribute flag, name length, value
        // length, the name and a zero, the value.
        std::uint32_t listLength = buffer[0] | buffer[1] << 8 | buffer[2] << 16 | buffer[3] << 24;
        ASSERT_LE(listLength, buffer.size());
        std::map<std::string, std::vector<std::uint8_t>> stored;
        // The length counts its own 4 bytes, so the attributes start at 4 and end at listLength. A
        // 5-byte name with a 3-byte value takes 4 + 5 + 1 + 3 = 13 bytes, the step made at the end
        // of the loop.
        for (std::size_t at = 4; at + 4 <= listLength;) {
            std::size_t nameLength = buffer[at + 1];
            std::size_t valueLength = buffer[at + 2] | buffer[at + 3] << 8;
            std::string name(reinterpret_cast<const char*>(&buffer[at + 4]), nameLength);
            const std::uint8_t* value = &buffer[at + 5 + nameLength];
            stored[name].assign(value, value + valueLength);
            at += 5 + nameLength + valueLength;
        }
        // Checks one direction only: each attribute in the manifest must be stored with its value,
        // while additional stored ones go unnoticed.
        for (const auto& [name, value] : entry.xattrs) {
            // The kernel keeps names of the os2 namespace without their prefix.
            std::string storedName = name.rfind("os2.", 0) == 0 ? name.substr(4) : name;
            ASSERT_EQ(stored.count(storedName), 1u) << entry.path << " " << storedName;
            EXPECT_EQ(stored[storedName], value) << entry.path << " " << storedName;
        }
    }
    const Entry* plain = manifest->find("/sizes/size-00001.bin");
    std::vector<std::uint8_t> buffer(128 * 1024);
    EXPECT_EQ(JFSReadEA(volume.get(), plain->inode, 0, buffer.data()), JTE_FILE_OVERWRITTEN) << "no list at all";
}

namespace {

// The names and inodes of a listing, to compare listings made in different ways.
std::vector<std::string> Lines(const std::vector<FileEntry>& entries) {
    std::vector<std::string> lines;
    for (const FileEntry& entry : entries) lines.push_back(Describe(entry));
    return lines;
}

// One JFSReadDir call: the entries it gave, and its code.
std::vector<std::string> ListFrom(VolumeContext* volume, std::uint32_t directory, std::uint32_t skip,
                                  std::uint32_t capacity, std::uint32_t* code = nullptr) {
    // The extra element keeps the vector from being empty, so data() is a usable pointer even for
    // a capacity of 0, which one of the calls below asks for.
    std::vector<FileEntry> entries(capacity + 1);
    std::uint32_t count = capacity;
    std::uint32_t rc = JFSReadDir(volume, entries.data(), directory, 0, &count, skip, 1);
    if (code != nullptr) *code = rc;
    entries.resize(count);
    return Lines(entries);
}

// Entries skip .. skip + capacity - 1 of a whole listing.
std::vector<std::string> Slice(const std::vector<std::string>& whole, std::uint32_t skip, std::uint32_t capacity) {
    // Both ends are clamped to the listing. With 330 entries, skip 329 and capacity 16 give 329 to
    // 330, a single entry; skip 400 gives 330 to 330, an empty slice.
    std::uint32_t first = std::min<std::uint32_t>(skip, static_cast<std::uint32_t>(whole.size()));
    std::uint32_t last = std::min<std::uint32_t>(first + capacity, static_cast<std::uint32_t>(whole.size()));
    return {whole.begin() + first, whole.begin() + last};
}

}  // namespace

// /wide spans several leaf pages: a listing in batches goes on from where the last call
// stopped, and must give what one call gives, whatever the batches and whatever other
// calls come between.
TEST_P(JfsImage, WideFolderInBatchesOfAnySizeListsWhatOneCallLists) {
    const Entry* wide = manifest->find("/wide");
    ASSERT_NE(wide, nullptr);
    const std::vector<std::string> whole = ListFrom(volume.get(), wide->inode, 0, 4096);
    // Confirms that 4096 entries of room were enough; a cut-off reference would make the
    // comparisons below meaningless.
    ASSERT_EQ(whole.size(), manifest->children("/wide", false).size());
    for (std::uint32_t batch : {1u, 3u, 16u, 17u, 64u, 329u, 330u, 331u}) {
        std::uint32_t code = 0;
        EXPECT_EQ(Lines(testing_support::ListDirectory(volume.get(), wide->inode, 1, &code, batch)), whole)
            << "batches of " << batch;
        EXPECT_EQ(code, 0u) << "batches of " << batch;
    }
}

TEST_P(JfsImage, SkipsThatDoNotFollowTheLastCallListFromTheirOwnEntry) {
    const Entry* wide = manifest->find("/wide");
    const Entry* sizes = manifest->find("/sizes");
    const Entry* file = manifest->find("/sizes/size-00001.bin");
    ASSERT_NE(wide, nullptr);
    const std::vector<std::string> whole = ListFrom(volume.get(), wide->inode, 0, 4096);
    const std::vector<std::string> sizesWhole = ListFrom(volume.get(), sizes->inode, 0, 4096);
    // skip, capacity: going on, asking again, going back, jumping ahead, past the end.
    const std::pair<std::uint32_t, std::uint32_t> calls[] = {
        {0, 16}, {16, 16}, {16, 16}, {8, 40}, {48, 1}, {49, 200}, {300, 16}, {100, 16}, {116, 0}, {116, 16},
        {132, 500}, {329, 16}, {330, 16}, {400, 16}, {0, 330}, {330, 1}};
    // Each pair is tried twice: directly after whatever the previous round left behind, and then,
    // once a file read and a full listing of another folder have come between, from the place
    // where this batch ended.
    for (const auto& [skip, capacity] : calls) {
        EXPECT_EQ(ListFrom(volume.get(), wide->inode, skip, capacity), Slice(whole, skip, capacity))
            << "skip " << skip << ", " << capacity << " entries";
        // Calls of another kind between two batches change nothing.
        char head[16];
        std::uint32_t length = sizeof head;
        JFSRead(volume.get(), file->inode, 0, 0, head, &length);
        EXPECT_EQ(ListFrom(volume.get(), sizes->inode, 0, 4096), sizesWhole);
        EXPECT_EQ(ListFrom(volume.get(), wide->inode, skip + capacity, 5), Slice(whole, skip + capacity, 5))
            << "after another folder, skip " << skip + capacity;
    }
    // Inode 0 (no directory) right after a listing that ended, from the entry it ended at.
    std::uint32_t fresh = 0, after = 0;
    OpenVolume other;
    ASSERT_EQ(other.open(fixtures::ImagePath(GetParam())), 0u);
    // A separately opened volume that has listed nothing shows what inode 0 gives on its own. The
    // volume with the finished listing must give the same entries and code, so a kept position may
    // not be matched by its skip alone.
    const std::vector<std::string> alone = ListFrom(other.get(), 0, whole.size(), 16, &fresh);
    ASSERT_EQ(ListFrom(volume.get(), wide->inode, 0, 4096), whole);
    EXPECT_EQ(ListFrom(volume.get(), 0, whole.size(), 16, &after), alone);
    EXPECT_EQ(after, fresh);
}

namespace {

// The scan from `start` in batches of `batch`, with a listing and a file read between
// the batches: each found inode with its name and size.
std::vector<std::string> ScanInBatches(VolumeContext* volume, std::uint32_t start, std::uint32_t batch,
                                       std::uint32_t wide, std::uint32_t file) {
    std::vector<std::string> found;
    std::vector<FileEntry> entries(batch);
    // The bound ends the test if a scan never gets further, instead of letting it hang.
    for (int rounds = 0; rounds < 100000; ++rounds) {
        std::uint32_t count = batch;
        // An error ends the scan like its end does; the lines lost by it then show up when the
        // callers compare the result.
        if (JFSFind(volume, entries.data(), start, 0, &count, 0) != 0) break;
        for (std::uint32_t i = 0; i < count; ++i)
            found.push_back(Describe(entries[i]) + " " + std::to_string(entries[i].size));
        ListFrom(volume, wide, 7, 3);
        char head[16];
        std::uint32_t length = sizeof head;
        JFSRead(volume, file, 0, 0, head, &length);
        // A batch that is not full is the last. With batches of 2, five found inodes come as 2, 2,
        // 1; four come as 2, 2 and then an empty batch, which stops here before entries[count - 1]
        // could be reached with a count of 0.
        if (count < batch) break;
        // Goes on one past the last inode reported, which works only as long as the scan reports
        // inodes in ascending order.
        start = entries[count - 1].inode + 1;
    }
    return found;
}

}  // namespace

// The scan's batches go on through the map page and extent the last one ended in.
TEST_P(JfsImage, ScanInBatchesOfAnySizeFindsWhatOneCallFinds) {
    const std::uint32_t wide = manifest->find("/wide")->inode;
    const std::uint32_t file = manifest->find("/sizes/size-00001.bin")->inode;
    // A batch of 100000 is larger than the 12288 inodes these volumes can have, so a single call
    // gives the whole result that the smaller batches are measured against.
    const std::vector<std::string> whole = ScanInBatches(volume.get(), 2, 100000, wide, file);
    ASSERT_FALSE(whole.empty());
    for (std::uint32_t batch : {1u, 2u, 16u, 33u}) {
        EXPECT_EQ(ScanInBatches(volume.get(), 2, batch, wide, file), whole) << "batches of " << batch;
        // From an inode past the first found, then from the start again.
        const std::uint32_t later = static_cast<std::uint32_t>(std::stoul(whole.back().substr(whole.back().find('#') + 1)));
        // The start inode is itself part of the scan: beginning at the last one found gives
        // exactly that one line. Its number is read back from the text after the '#', where stoul
        // stops at the space before the size.
        EXPECT_EQ(ScanInBatches(volume.get(), later, batch, wide, file), std::vector<std::string>{whole.back()});
    }
}

// A context is closed and opened again on another volume: nothing of the first is used.
TEST_P(JfsImage, AContextOpenedOnAnotherVolumeListsThatVolume) {
    // Picks an image that is never the one under test: the OS/2 volume is paired with the indexed
    // one, and both others with the OS/2 volume.
    const char* other = std::strcmp(GetParam(), "jfs-os2.img") == 0 ? "jfs-indexed.img" : "jfs-os2.img";
    const Manifest& otherManifest = fixtures::LoadManifest(other);
    const std::uint32_t wide = manifest->find("/wide")->inode;
    const std::uint32_t otherWide = otherManifest.find("/wide")->inode;
    std::vector<std::string> otherWhole;
    {
        // The expected listing comes from a context of its own, which goes out of scope before the
        // reused context is tried.
        OpenVolume alone;
        ASSERT_EQ(alone.open(fixtures::ImagePath(other)), 0u);
        otherWhole = ListFrom(alone.get(), otherWide, 0, 4096);
    }
    // Leaves a listing of the first volume stopped at entry 32. After the reopening, the first
    // call asks for skip 32 as well, so a position kept from the old volume would be taken up and
    // give wrong entries.
    ASSERT_FALSE(ListFrom(volume.get(), wide, 0, 32).empty());
    ASSERT_EQ(JFSClose(volume.get()), 0u);
    *volume.get() = VolumeContext{};
    ASSERT_EQ(volume.open(fixtures::ImagePath(other)), 0u);
    EXPECT_EQ(ListFrom(volume.get(), otherWide, 32, 64), Slice(otherWhole, 32, 64));
    EXPECT_EQ(Lines(testing_support::ListDirectory(volume.get(), otherWide, 1)), otherWhole);
    for (const Entry* child : otherManifest.children("/sizes", false)) {
        std::vector<std::uint8_t> head(16);
        std::uint32_t length = static_cast<std::uint32_t>(head.size());
        EXPECT_EQ(JFSRead(volume.get(), child->inode, 0, 0, head.data(), &length), 0u) << child->path;
        // A file shorter than 16 bytes gives its own size, so a 1-byte file must return 1 and an
        // empty one 0.
        EXPECT_EQ(length, std::min<std::uint64_t>(child->size, head.size())) << child->path;
    }
}

// The full-precision inode query against the manifest: every time to the second, the
// mode and the link count of each live file and folder.
TEST_P(JfsImage, InodeInfoGivesTheManifestsTimesModeAndLinks) {
    testing_support::ExpectInodeInfoOfTheManifest(
        volume.get(), *manifest,
        {true, true, INODE_INFO_TIMES | INODE_INFO_CREATION | INODE_INFO_MODE | INODE_INFO_OWNER | INODE_INFO_LINKS});
}

INSTANTIATE_TEST_SUITE_P(Images, JfsImage, ::testing::Values("jfs-os2.img", "jfs-legacy.img", "jfs-indexed.img"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the 4 characters "jfs-" and the 4 of ".img" are cut off:
                             // "jfs-os2.img" has 11 characters, and substr(4, 3) leaves "os2".
                             std::string name = info.param;
                             return name.substr(4, name.size() - 8);
                         });

// Stands outside the fixture because it needs a volume it may damage: it works on a private copy,
// so the image shared by the other tests stays as it was. The locale has to be asserted here again
// for the same reason.
TEST(JfsOpen, DamagedPrimarySuperblockOpensFromTheSecondary) {
    ASSERT_TRUE(kUtf8Locale);
    // Declared before the volume and therefore destroyed after it, so the copy is no longer in use
    // when its folder goes away.
    testing_support::TempDir dir;
    std::string copy = dir.file("damaged.img");
    std::filesystem::copy_file(fixtures::ImagePath("jfs-legacy.img"), copy);
    // Opening for both input and output keeps the rest of the copy, where output alone would
    // truncate it. The temporary stream closes at the end of the statement, so the four damaged
    // bytes are in the file before the open below.
    std::fstream(copy, std::ios::in | std::ios::out | std::ios::binary).seekp(0x8000).write("XXXX", 4);
    OpenVolume volume;
    // The capture spans only the open, and the text is compared whole: the fallback must print its
    // one message and nothing else.
    testing::internal::CaptureStdout();
    EXPECT_EQ(volume.open(copy), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error reading primary superblock rc=1\n");
    // A successful code alone would not show that the secondary superblock's values are usable;
    // listing the root, inode 2, does.
    EXPECT_FALSE(testing_support::ListDirectory(volume.get(), 2, 1).empty());
}
