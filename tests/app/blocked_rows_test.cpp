// The list's blocked sequence against a plain vector under random runs of inserts and
// replacements (rows, ranks, selects, searches, rows found from an entry's block), and
// the queue of gathered batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "blocked_rows.h"
#include "record_queue.h"

using namespace nalo;

namespace {

// An entry: a value kept in order, whether it counts, and the block it was last told.
struct Entry {
    int value = 0;
    bool counts = false;
    const void* block = nullptr;
};

struct EntryTraits {
    static std::size_t weight(const Entry& entry) { return entry.counts ? 1 : 0; }
    static void placed(Entry& entry, const void* block) { entry.block = block; }
};

using Rows = BlockedRows<Entry, EntryTraits>;

void ExpectSame(const Rows& rows, const std::vector<Entry>& expected) {
    ASSERT_EQ(rows.size(), expected.size());
    std::size_t weighed = 0;
    for (std::size_t row = 0; row < expected.size(); ++row) {
        ASSERT_EQ(rows[row].value, expected[row].value) << row;
        ASSERT_EQ(rows.rank(row), weighed) << row;
        const int value = expected[row].value;
        ASSERT_EQ(rows.rowIn(rows[row].block, [value](const Entry& entry) { return entry.value == value; }), row);
        if (expected[row].counts) {
            ASSERT_EQ(rows.select(weighed++), row);
        }
    }
    ASSERT_EQ(rows.weight(), weighed);
    ASSERT_EQ(rows.rank(rows.size()), weighed);
}

}  // namespace

// Runs of every length from one entry to several blocks, at the front, the end and between.
TEST(BlockedRows, RandomRunsKeepOrderRanksAndBlocks) {
    std::mt19937 random(7);
    for (int round = 0; round < 4; ++round) {
        Rows rows;
        std::vector<Entry> expected;
        int next = 0;
        for (int step = 0; step < 300; ++step) {
            const std::size_t length = random() % 8 == 0 ? 1 + random() % 3000 : 1 + random() % 20;
            std::vector<Entry> run(length);
            for (Entry& entry : run) entry = Entry{next++, random() % (round + 2) != 0, nullptr};
            const std::size_t at = random() % 5 == 0 ? expected.size() : random() % (expected.size() + 1);
            rows.insert(at, run.begin(), run.end());
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
            if (step % 7 == 0 && !expected.empty()) {
                const std::size_t from = random() % expected.size();
                std::vector<Entry> values(std::min<std::size_t>(1 + random() % 1500, expected.size() - from));
                for (std::size_t i = 0; i < values.size(); ++i) {
                    values[i] = rows[from + i];
                    values[i].counts = random() % 2 == 0;
                    expected[from + i].counts = values[i].counts;
                }
                rows.replace(from, values.begin(), values.end());
            }
        }
        ExpectSame(rows, expected);
    }
}

TEST(BlockedRows, PartitionPointFindsTheFirstFailingRow) {
    Rows rows;
    std::vector<Entry> sorted(5000);
    for (int i = 0; i < 5000; ++i) sorted[static_cast<std::size_t>(i)] = Entry{i / 3, true, nullptr};
    rows.insert(0, sorted.begin(), sorted.end());
    for (int value : {-1, 0, 1, 700, 1665, 1666, 1667, 5000}) {
        const std::size_t expected = static_cast<std::size_t>(
            std::upper_bound(sorted.begin(), sorted.end(), value, [](int v, const Entry& e) { return v < e.value; }) -
            sorted.begin());
        EXPECT_EQ(rows.partitionPoint([value](const Entry& e) { return e.value <= value; }), expected) << value;
    }
    const Rows none;
    EXPECT_EQ(none.partitionPoint([](const Entry&) { return true; }), 0u);
    EXPECT_EQ(none.rank(0), 0u);
    EXPECT_EQ(none.size() + none.weight(), 0u);
}

TEST(BlockedRows, TakeAllEmptiesInOrder) {
    Rows rows;
    std::vector<Entry> entries(2500);
    for (int i = 0; i < 2500; ++i) entries[static_cast<std::size_t>(i)] = Entry{i, i % 2 == 0, nullptr};
    rows.insert(0, entries.begin(), entries.end());
    const std::vector<Entry> taken = rows.takeAll();
    ASSERT_EQ(taken.size(), entries.size());
    for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i].value, static_cast<int>(i));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(rows.weight(), 0u);
}

// Batches go in whole and come out in slices that cut across them, in arrival order.
TEST(RecordQueue, SlicesCutAcrossBatchesInOrder) {
    RecordQueue queue;
    std::uint64_t inode = 0;
    for (std::size_t size : {16u, 0u, 5u, 40u, 1u}) {
        std::vector<FileRecord> batch(size);
        for (FileRecord& record : batch) record.inode = inode++;
        queue.push(std::move(batch));
    }
    EXPECT_EQ(queue.size(), 62u);
    std::uint64_t expected = 0;
    for (std::size_t count : {3u, 13u, 20u, 0u, 100u}) {
        const std::vector<FileRecord> slice = queue.take(count);
        EXPECT_EQ(slice.size(), std::min<std::size_t>(count, 62 - expected));
        for (const FileRecord& record : slice) EXPECT_EQ(record.inode, expected++);
    }
    EXPECT_TRUE(queue.empty());
    queue.push(std::vector<FileRecord>(3));
    queue.clear();
    EXPECT_EQ(queue.take(5).size(), 0u);
}

// Slices taken as batches hold the same records in the same order as slices taken whole,
// whole batches and cut ones mixed with either kind of take.
TEST(RecordQueue, BatchSlicesHoldTheSameRecordsInOrder) {
    RecordQueue queue;
    std::uint64_t inode = 0;
    for (std::size_t size : {16u, 0u, 5u, 40u, 1u, 16u}) {
        std::vector<FileRecord> batch(size);
        for (FileRecord& record : batch) record.inode = inode++;
        queue.push(std::move(batch));
    }
    std::uint64_t expected = 0;
    for (std::size_t count : {3u, 13u, 0u, 21u, 7u, 100u}) {
        std::size_t inSlice = 0;
        if (count == 7u) {
            for (const FileRecord& record : queue.take(count)) {
                EXPECT_EQ(record.inode, expected++);
                ++inSlice;
            }
        } else {
            for (const std::vector<FileRecord>& batch : queue.takeBatches(count)) {
                EXPECT_FALSE(batch.empty());
                for (const FileRecord& record : batch) {
                    EXPECT_EQ(record.inode, expected++);
                    ++inSlice;
                }
            }
        }
        EXPECT_EQ(inSlice, std::min<std::size_t>(count, 78 - (expected - inSlice)));
    }
    EXPECT_EQ(expected, 78u);
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.takeBatches(5).empty());
}
