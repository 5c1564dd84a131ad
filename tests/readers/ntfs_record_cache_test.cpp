// What an open NTFS volume keeps between calls (the MFT clusters last read, the index
// block a listing stopped in): whatever order records are asked in, each answer is the
// one a freshly opened volume gives; a read that failed or came up short is read again
// next time; a damaged record gets its code every time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "fixtures.h"
#include "memory_volume.h"
#include "ntfs/directory.h"
#include "ntfs/file_data.h"
#include "ntfs/streams.h"
#include "ntfs_reader.h"
#include "result_codes.h"
#include "state.h"
#include "volume.h"

using testing_support::MemoryVolume;

namespace {

constexpr std::uint32_t kRecordBytes = 1024;  // what mkntfs makes

// Records of ntfs-4096.img and ntfs-512.img (the same numbers on both): files that share
// an MFT cluster of 4 KiB (65 to 67, 68 to 70, 436 to 438), one beside them in the
// cluster before (435), a large file, a file with a named stream, one whose record
// overflowed into extension records, and folders.
const std::uint32_t kRecords[] = {65, 66, 67, 68, 70, 435, 436, 437, 438, 72, 1564, 1544, 5, 64, 434};

// Everything the queries of one record answer, as text to compare.
std::string AnswersFor(VolumeContext* volume, std::uint32_t record) {
    std::string text;
    auto add = [&text](const void* bytes, std::size_t length) {
        text.append(static_cast<const char*>(bytes), length);
    };
    std::vector<std::uint8_t> buffer(ntfs::StateOf(volume).bufferSize);
    std::uint32_t code = ntfs::ReadFileRecord(volume, record, buffer.data());
    text += "record " + std::to_string(code) + ":";
    if (code == 0) add(buffer.data(), kRecordBytes);
    InodeInfo info{};
    text += " info " + std::to_string(ntfs::QueryInodeInfoEntry(volume, record, 0, &info)) + ":";
    add(&info, sizeof info);
    StreamEntry streams[4] = {};
    std::uint32_t count = 4;
    text += " streams " + std::to_string(ntfs::QueryStreamsEntry(volume, record, 0, streams, &count)) + ":";
    add(streams, sizeof(StreamEntry) * std::min<std::uint32_t>(count, 4));
    std::vector<char> data(9000);
    std::uint32_t length = static_cast<std::uint32_t>(data.size());
    text += " data " + std::to_string(ntfs::Read(volume, record, 100, data.data(), &length)) + ":";
    add(data.data(), length);
    FileEntry entries[4] = {};
    count = 4;
    text += " listing " + std::to_string(ntfs::ReadDirEntry(volume, entries, record, 0, &count, 0, 1)) + ":";
    add(entries, sizeof(FileEntry) * std::min<std::uint32_t>(count, 4));
    return text;
}

class NtfsRecordCache : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { previous = platform::SetDiagnosticSink(platform::kDiscardDiagnostics); }
    void TearDown() override { platform::SetDiagnosticSink(previous); }
    MemoryVolume Load() const { return MemoryVolume::FromFile(fixtures::ImagePath(GetParam())); }
    // Byte position of record n, for an MFT that lies in one piece (as on these volumes).
    static std::uint64_t RecordAt(MemoryVolume& v, std::uint32_t n) {
        std::uint64_t cluster = v.get<std::uint16_t>(11) * v.get<std::uint8_t>(13);
        std::uint64_t at = v.get<std::uint64_t>(48) * cluster + std::uint64_t{n} * kRecordBytes;
        EXPECT_EQ(v.get<std::uint32_t>(at + 44), n) << "record " << n << " is not where expected";
        return at;
    }
    // The answers of a volume opened for that record alone.
    std::string FreshAnswers(std::uint32_t record, const std::function<void(MemoryVolume&)>& patch = {}) const {
        MemoryVolume image = Load();
        if (patch) patch(image);
        EXPECT_EQ(ntfs::Open(image.context()), 0u);
        std::string answers = AnswersFor(image.context(), record);
        ntfs::Close(image.context());
        return answers;
    }

    platform::DiagnosticSink previous = nullptr;
};

}  // namespace

TEST_P(NtfsRecordCache, RecordsAskedInTurnAnswerAsAFreshVolumeDoes) {
    std::vector<std::string> fresh;
    for (std::uint32_t record : kRecords) fresh.push_back(FreshAnswers(record));
    MemoryVolume image = Load();
    ASSERT_EQ(ntfs::Open(image.context()), 0u);
    // Forwards, backwards and in pairs that alternate, so that every record is asked
    // right after a neighbour of its cluster, after one of another cluster, and after
    // itself.
    const std::size_t n = std::size(kRecords);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i) order.push_back(i);
    for (std::size_t i = n; i-- > 0;) order.push_back(i);
    for (std::size_t i = 0; i + 1 < n; ++i) order.insert(order.end(), {i, i + 1, i, i + 1});
    for (std::size_t i : order) EXPECT_EQ(AnswersFor(image.context(), kRecords[i]), fresh[i]) << "record " << kRecords[i];
    ntfs::Close(image.context());
}

// The calls about one file (its times, its streams, its data's record) read its record
// from the volume once; a neighbour in the same MFT cluster comes with it.
TEST_P(NtfsRecordCache, TheQueriesOfOneFileReadItsRecordOnce) {
    MemoryVolume image = Load();
    ASSERT_EQ(ntfs::Open(image.context()), 0u);
    VolumeContext* volume = image.context();
    InodeInfo info{};
    std::uint32_t count = 0;
    const std::uint64_t before = image.reads();
    ASSERT_EQ(ntfs::QueryInodeInfoEntry(volume, 436, 0, &info), 0u);
    EXPECT_GT(image.reads(), before) << "the first query reads the record";
    const std::uint64_t once = image.reads();
    EXPECT_EQ(ntfs::QueryStreamsEntry(volume, 436, 0, nullptr, &count), 0u);
    EXPECT_EQ(ntfs::QueryInodeInfoEntry(volume, 436, 0, &info), 0u);
    EXPECT_EQ(image.reads(), once) << "the record again";
    if (volume->blockSize >= 4096) {
        EXPECT_EQ(ntfs::QueryInodeInfoEntry(volume, 437, 0, &info), 0u);
        EXPECT_EQ(image.reads(), once) << "a record of the same cluster";
    }
    ntfs::Close(image.context());
}

// A read of a record that fails (a bad sector) or comes up short keeps nothing: while
// it fails, the record and its neighbours of the same read fail; once it reads, they
// answer as a fresh volume does.
TEST_P(NtfsRecordCache, AFailedOrShortReadIsReadAgain) {
    struct Case {
        const char* what;
        bool shorten;
        std::uint32_t code;
    } cases[] = {{"a bad sector", false, 23}, {"a read that comes up short", true, ERROR_INVALID_PARAMETER}};
    const std::uint32_t records[] = {436, 437};
    std::vector<std::string> fresh;
    for (std::uint32_t record : records) fresh.push_back(FreshAnswers(record));
    for (const Case& c : cases) {
        MemoryVolume image = Load();
        ASSERT_EQ(ntfs::Open(image.context()), 0u) << c.what;
        VolumeContext* volume = image.context();
        const std::uint64_t at = RecordAt(image, records[0]) + kRecordBytes / 2;
        if (c.shorten) image.shortenAt(at);
        else image.failAt(at);
        std::vector<std::uint8_t> buffer(ntfs::StateOf(volume).bufferSize);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(ntfs::ReadFileRecord(volume, records[0], buffer.data()), c.code) << c.what;
            InodeInfo info{};
            EXPECT_EQ(ntfs::QueryInodeInfoEntry(volume, records[0], 0, &info), JTE_INODE_NOT_FOUND) << c.what;
        }
        if (volume->blockSize >= 4096) {
            EXPECT_EQ(ntfs::ReadFileRecord(volume, records[1], buffer.data()), c.code) << c.what << ": the same read";
        }
        image.clearFaults();
        for (std::size_t i = 0; i < std::size(records); ++i)
            EXPECT_EQ(AnswersFor(volume, records[i]), fresh[i]) << c.what << ", record " << records[i];
        ntfs::Close(volume);
    }
}

// Records damaged in the image itself: the damaged one gets its code whether its
// cluster was read for it or for a neighbour before, and the neighbours are unharmed.
TEST_P(NtfsRecordCache, DamagedRecordsGetTheirCodeEveryTime) {
    struct Case {
        const char* what;
        std::function<void(MemoryVolume&, std::uint64_t record)> patch;
        std::uint32_t code;
    } cases[] = {
        {"torn record (a stride end without the sequence number)",
         [](MemoryVolume& v, std::uint64_t r) { v.put<std::uint16_t>(r + 510, 0x1234); }, 13},
        {"the update sequence outside the record", [](MemoryVolume& v, std::uint64_t r) { v.put<std::uint16_t>(r + 4, 0x3F0); },
         13},
        {"no FILE signature", [](MemoryVolume& v, std::uint64_t r) { v.put<std::uint32_t>(r, 0x44414142); }, 11},
    };
    const std::uint32_t damaged = 437;
    const std::uint32_t neighbours[] = {436, 438};
    for (const Case& c : cases) {
        auto patch = [this, &c](MemoryVolume& v) { c.patch(v, RecordAt(v, damaged)); };
        const std::string damagedFresh = FreshAnswers(damaged, patch);
        for (bool neighbourFirst : {false, true}) {
            MemoryVolume image = Load();
            patch(image);
            ASSERT_EQ(ntfs::Open(image.context()), 0u) << c.what;
            VolumeContext* volume = image.context();
            std::vector<std::uint8_t> buffer(ntfs::StateOf(volume).bufferSize);
            if (neighbourFirst) {
                EXPECT_EQ(ntfs::ReadFileRecord(volume, neighbours[0], buffer.data()), 0u) << c.what;
            }
            for (int round = 0; round < 2; ++round) {
                EXPECT_EQ(ntfs::ReadFileRecord(volume, damaged, buffer.data()), c.code) << c.what;
                EXPECT_EQ(AnswersFor(volume, damaged), damagedFresh) << c.what;
            }
            for (std::uint32_t record : neighbours)
                EXPECT_EQ(AnswersFor(volume, record), FreshAnswers(record)) << c.what << ", record " << record;
            ntfs::Close(volume);
        }
    }
}

namespace {

// Entries of a directory listed in one call, or in batches of 16 interleaved with the
// batches of other directories.
std::vector<FileEntry> ListWhole(VolumeContext* volume, std::uint32_t directory, std::uint32_t* code) {
    std::vector<FileEntry> entries(2000);
    std::uint32_t count = static_cast<std::uint32_t>(entries.size());
    std::memset(entries.data(), 0, entries.size() * sizeof(FileEntry));
    *code = ntfs::ReadDirEntry(volume, entries.data(), directory, 0, &count, 0, 1);
    entries.resize(count);
    return entries;
}

struct BatchListing {
    std::uint32_t directory;
    std::vector<FileEntry> entries;
    std::uint32_t code = 0;
    bool done = false;
    void next(VolumeContext* volume) {
        FileEntry batch[16];
        std::memset(batch, 0, sizeof batch);
        std::uint32_t count = 16;
        code = ntfs::ReadDirEntry(volume, batch, directory, 0, &count, static_cast<std::uint32_t>(entries.size()), 1);
        entries.insert(entries.end(), batch, batch + std::min<std::uint32_t>(count, 16));
        done = code != 0 || count < 16;
    }
};

bool SameEntries(const std::vector<FileEntry>& a, const std::vector<FileEntry>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(FileEntry)) == 0;
}

}  // namespace

// The index block a listing call stopped in is where the next batch goes on: batches of
// several directories in turn list what one call lists, and a block whose read failed is
// read again.
TEST_P(NtfsRecordCache, ListingsInBatchesListWhatOneCallLists) {
    const std::uint32_t directories[] = {442, 1543, 64};  // /wide1000, /attrlist, /sizes
    std::vector<std::vector<FileEntry>> whole;
    {
        MemoryVolume image = Load();
        ASSERT_EQ(ntfs::Open(image.context()), 0u);
        for (std::uint32_t directory : directories) {
            std::uint32_t code = 0;
            whole.push_back(ListWhole(image.context(), directory, &code));
            EXPECT_EQ(code, 0u) << "directory " << directory;
        }
        ntfs::Close(image.context());
    }
    ASSERT_GT(whole[0].size(), 16u * 40) << "many index blocks";
    MemoryVolume image = Load();
    ASSERT_EQ(ntfs::Open(image.context()), 0u);
    std::vector<BatchListing> listings;
    for (std::uint32_t directory : directories) listings.push_back({directory, {}});
    for (bool more = true; more;) {
        more = false;
        for (BatchListing& listing : listings) {
            if (listing.done) continue;
            listing.next(image.context());
            more = true;
        }
    }
    for (std::size_t i = 0; i < listings.size(); ++i) {
        EXPECT_EQ(listings[i].code, 0u) << "directory " << directories[i];
        EXPECT_TRUE(SameEntries(listings[i].entries, whole[i])) << "directory " << directories[i];
    }
    // Every index block on the volume unreadable for a while: the listing of the large
    // directory comes up short, and lists whole once they read again.
    for (std::size_t at = 0; at + 4 <= image.bytes().size(); at += 512)
        if (std::memcmp(&image.bytes()[at], "INDX", 4) == 0) image.failAt(at);
    BatchListing failed{directories[0], {}};
    failed.next(image.context());
    EXPECT_EQ(failed.code, JTE_DIRECTORY_INCOMPLETE);
    image.clearFaults();
    BatchListing again{directories[0], {}};
    while (!again.done) again.next(image.context());
    EXPECT_EQ(again.code, 0u);
    EXPECT_TRUE(SameEntries(again.entries, whole[0]));
    ntfs::Close(image.context());
}

INSTANTIATE_TEST_SUITE_P(Clusters, NtfsRecordCache, ::testing::Values("ntfs-4096.img", "ntfs-512.img"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(5, std::strlen(info.param) - 9);
                         });
