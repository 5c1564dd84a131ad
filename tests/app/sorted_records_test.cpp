// Records put in order beyond what stays in memory: the runs of the temporary file give
// back every field, in the order of one stable sort of all of them.
#include <gtest/gtest.h>

#include <algorithm>

#include "record_order.h"
#include "sorted_records.h"

using namespace nalo;

namespace {

int TreeOrder(const FileRecord& a, const FileRecord& b) { return CompareRecords(a, b, SortKey::Inode, false); }

// Every field set, each to a value of its own.
FileRecord Full(std::uint64_t inode, std::string name, bool folder) {
    FileRecord r;
    r.inode = inode;
    r.stream = static_cast<std::uint32_t>(inode % 3);
    r.fileName = std::move(name);
    r.type = "Plain Text";
    r.sizeText = "1.234";
    r.noData = inode % 2 == 0;
    r.size = inode * 1000 + 7;
    r.lastWrite = DateTime{22, 12, 2026, 14, 38, 46, 0};
    r.lastWriteText = "22.12.2026";
    r.lastAccess = DateTime{1, 2, 2003, 4, 5, 6, 0};
    r.lastAccessText = "01.02.2003";
    r.creation = DateTime{3, 4, 2005, 6, 7, 8, 0};
    r.creationText = "03.04.2005";
    r.birth = DateTime{31, 1, 2003, 23, 59, 58, 0};
    r.flagsText = "R---";
    r.attributes = folder ? FILE_ATTR_DIRECTORY : FILE_ATTR_READONLY;
    r.eaSize = 70;
    r.originalFolder = "/was/here";
    r.recoverable = 42;
    r.childrenLoaded = true;
    r.listingCode = 5;
    r.dataCode = 6;
    r.icon = IconIndex::Archive;
    r.iconImage = {1, 2, 3, static_cast<std::uint8_t>(inode)};
    r.info.kept = INODE_INFO_TIMES;
    r.info.mode = 0100644;
    r.info.uid = 1000;
    r.info.change = InodeTime{1798767186, 5, 0};
    return r;
}

void ExpectSame(const FileRecord& a, const FileRecord& b) {
    std::vector<std::uint8_t> left, right;
    AppendRecordBytes(a, left);
    AppendRecordBytes(b, right);
    EXPECT_EQ(left, right) << a.fileName;
}

}  // namespace

TEST(SortedRecords, EveryFieldComesBackFromTheFile) {
    const FileRecord record = Full(9, "name", false);
    std::vector<std::uint8_t> bytes;
    AppendRecordBytes(record, bytes);
    FileRecord back;
    ASSERT_TRUE(RecordFromBytes(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.fileName, "name");
    EXPECT_EQ(back.originalFolder, "/was/here");
    EXPECT_EQ(back.iconImage, record.iconImage);
    EXPECT_EQ(back.info.change.nanoseconds, 5u);
    EXPECT_EQ(back.recoverable, 42u);
    ExpectSame(back, record);
    // Cut anywhere, the bytes give no record.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_FALSE(RecordFromBytes(bytes.data(), cut, back)) << cut;
}

// Names in and out of order, equal names (their order kept), folders among files: with
// room for 1, 3 or 7 records in memory (one run per share) and with room for all.
TEST(SortedRecords, RunsMergeToOneStableSort) {
    const char* names[] = {"delta", "Alpha", "beta", "alpha", "zulu", "Beta", "echo", "alpha", "b", "a", "BETA"};
    std::vector<FileRecord> records;
    for (std::uint64_t i = 0; i < 40; ++i)
        records.push_back(Full(i, names[i % std::size(names)], i % 7 == 3));
    std::vector<FileRecord> expected = records;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const FileRecord& a, const FileRecord& b) { return TreeOrder(a, b) < 0; });
    for (std::size_t held : {1u, 3u, 7u, 1000u}) {
        SortedRecords sorted(TreeOrder, held);
        for (FileRecord record : records) sorted.add(std::move(record));
        sorted.finish();
        EXPECT_EQ(sorted.spilled() > 0, held < records.size()) << held;
        std::vector<FileRecord> out;
        while (FileRecord* record = sorted.next()) out.push_back(*record);
        ASSERT_EQ(out.size(), expected.size()) << held;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].inode, expected[i].inode) << held << " at " << i;
            ExpectSame(out[i], expected[i]);
        }
        EXPECT_EQ(sorted.failure(), 0u);
    }
}

TEST(SortedRecords, NothingAddedGivesNothing) {
    SortedRecords sorted(TreeOrder, 2);
    sorted.finish();
    EXPECT_EQ(sorted.next(), nullptr);
}
