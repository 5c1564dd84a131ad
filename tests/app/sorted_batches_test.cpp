// Records handed to SortedRecords a batch at a time, as a folder's reader hands them: the
// vector the reader fills again after each batch must never hold what the sorter keeps.
#include <gtest/gtest.h>

#include <algorithm>

#include "record_order.h"
#include "sorted_records.h"

using namespace nalo;

namespace {

int TreeOrder(const FileRecord& a, const FileRecord& b) { return CompareRecords(a, b, SortKey::Inode, false); }

FileRecord Named(std::uint64_t inode, const char* name, bool folder) {
    FileRecord record;
    record.inode = inode;
    // Long enough to live outside the text itself: a kept record that shared the refilled
    // room would show another file's name.
    record.fileName = std::string(name) + "-with-a-name-longer-than-the-small-text-room";
    record.attributes = folder ? FILE_ATTR_DIRECTORY : 0;
    record.size = inode * 10;
    return record;
}

}  // namespace

// Batches of 1 to 5 records, each filled into the vector the last add gave back (over
// whatever that vector held), with room for 3, 7 or all records in memory: out come all
// of them in the order of one stable sort, every field as it went in.
TEST(SortedBatches, RefilledBatchesComeOutAsOneStableSort) {
    const char* names[] = {"delta", "Alpha", "beta", "alpha", "zulu", "Beta", "echo", "alpha", "b", "a", "BETA"};
    std::vector<FileRecord> records;
    for (std::uint64_t i = 0; i < 60; ++i) records.push_back(Named(i + 1, names[i % std::size(names)], i % 7 == 3));
    std::vector<FileRecord> expected = records;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const FileRecord& a, const FileRecord& b) { return TreeOrder(a, b) < 0; });
    for (std::size_t held : {3u, 7u, 1000u}) {
        SortedRecords sorted(TreeOrder, held);
        for (int pass = 0; pass < 2; ++pass) {  // the second folder reuses the room of the first
            sorted.reset();
            std::vector<FileRecord> batch;
            for (std::size_t at = 0, size = 1; at < records.size(); at += size, size = size % 5 + 1) {
                const std::size_t count = std::min(size, records.size() - at);
                batch.resize(count);
                for (std::size_t i = 0; i < count; ++i) batch[i] = records[at + i];
                sorted.add(batch);
            }
            sorted.finish();
            std::vector<FileRecord> out;
            while (FileRecord* record = sorted.next()) out.push_back(*record);
            ASSERT_EQ(out.size(), expected.size()) << held;
            for (std::size_t i = 0; i < out.size(); ++i) {
                EXPECT_EQ(out[i].inode, expected[i].inode) << held << " at " << i;
                EXPECT_EQ(out[i].fileName, expected[i].fileName) << held << " at " << i;
                EXPECT_EQ(out[i].size, expected[i].size) << held << " at " << i;
            }
            EXPECT_EQ(sorted.failure(), 0u);
        }
    }
}
