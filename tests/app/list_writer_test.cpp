// One ListWriter for a whole listing writes each entry as a fresh ListEntry would: the
// text it keeps of the last second of each date column never leaks into a later line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_export.h"

using namespace nalo;

namespace {

constexpr std::int64_t kSecond = 1798761600;  // 2027-01-01T00:00:00
// The first second past four-digit years: one second less still prints as 9999-12-31T23:59:59,
// while this value leaves its CSV field empty.
constexpr std::int64_t kYear10000 = 253402300800;

// The times come in the order of the CSV date columns: write, access, then change or birth as
// CreationDate chooses. Odd inodes get an empty type, so both a filled and an empty type field are
// written.
FileRecord PreciseRecord(std::uint64_t inode, InodeTime write, InodeTime access, InodeTime change, InodeTime birth) {
    FileRecord record;
    record.inode = inode;
    record.fileName = "file-" + std::to_string(inode);
    record.type = inode % 2 == 0 ? "Plain Text" : "";
    record.size = inode * 1000;
    // Marks all four times as kept in the inode information; the packed record below leaves this
    // unset and carries only DateTime fields.
    record.info.kept = INODE_INFO_TIMES | INODE_INFO_CREATION;
    record.info.modification = write;
    record.info.access = access;
    record.info.change = change;
    record.info.creation = birth;
    return record;
}

// Lines whose seconds repeat, change back and forth and leave the calendar, with
// nanoseconds of none, some and more than a second holds.
std::vector<FileRecord> StampedRecords() {
    const InodeTime same{kSecond, 5, 0};
    // The order matters, since each line follows the seconds left by the one before. The write
    // column goes from kSecond to kSecond + 1, to -1, and back to kSecond, so a stale text would
    // show.
    std::vector<FileRecord> records{
        PreciseRecord(1, same, same, same, same),
        PreciseRecord(2, {kSecond, 0, 0}, {kSecond, 999999999, 0}, {kSecond, 1000000000, 0}, same),
        PreciseRecord(3, {kSecond + 1, 120, 0}, same, {kSecond - 86400, 7, 0}, {0, 0, 0}),
        PreciseRecord(4, {-1, 5, 0}, {kYear10000, 5, 0}, {kYear10000 - 1, 999, 0}, {-1, 0, 0}),
        PreciseRecord(5, same, {-1, 5, 0}, same, {kSecond + 1, 120, 0}),
        PreciseRecord(6, {kYear10000 - 1, 1, 0}, same, {kSecond, 0, 0}, same),
    };
    FileRecord packed;  // a volume that gave no precise times: the packed dates
    packed.inode = 7;
    packed.fileName = "packed, \"quoted\"";
    packed.lastWrite = DateTime{22, 12, 2026, 14, 38, 46, 0};
    packed.lastAccess = DateTime{1, 2, 2003, 4, 5, 6, 0};
    records.push_back(packed);
    // Returns to the second of record 1 straight after the packed record, which has no precise
    // times.
    records.push_back(PreciseRecord(8, same, same, same, same));
    return records;
}

}  // namespace

TEST(ListWriter, EveryLineAsAFreshEntryGivesIt) {
    const std::vector<FileRecord> records = StampedRecords();
    for (ListFormat format : {ListFormat::Csv, ListFormat::Json, ListFormat::Body}) {
        for (CreationDate creation : {CreationDate::StatusChange, CreationDate::Creation}) {
            // A new writer for each pair of format and creation date, kept through all eight
            // records so that its state carries from line to line.
            ListWriter writer(format, creation);
            std::string written;
            std::string expected;
            for (std::size_t i = 0; i < records.size(); ++i) {
                const FileRecord& record = records[i];
                // True for indices 0, 3 and 6, so deleted and present entries mix within one
                // listing.
                const bool deleted = i % 3 == 0;
                writer.append(written, record, record.fileName, deleted, i == 0);
                expected += ListEntry(format, {&record, record.fileName, deleted}, creation, i == 0);
            }
            EXPECT_EQ(written, expected) << static_cast<int>(format) << ' ' << static_cast<int>(creation);
        }
    }
}

// Checks against literal text, because the comparison with ListEntry would miss an error that both
// share. With StatusChange the third date is the change time: record 3 shows 2026-12-31, not its
// birth of 0. Nanoseconds of 0 and of 1000000000 both print no fraction, and record 4's seconds of
// -1 and kYear10000 print as empty fields.
TEST(ListWriter, CsvLineShowsTheStampsAtTheirPrecision) {
    const std::vector<FileRecord> records = StampedRecords();
    ListWriter writer(ListFormat::Csv, CreationDate::StatusChange);
    std::string lines;
    for (std::size_t i = 0; i < 4; ++i) writer.append(lines, records[i], records[i].fileName, false, i == 0);
    EXPECT_EQ(lines,
              "1,file-1,,1000,2027-01-01T00:00:00.000000005,2027-01-01T00:00:00.000000005,"
              "2027-01-01T00:00:00.000000005,----,0,yes,100,\n"
              "2,file-2,Plain Text,2000,2027-01-01T00:00:00,2027-01-01T00:00:00.999999999,"
              "2027-01-01T00:00:00,----,0,yes,100,\n"
              "3,file-3,,3000,2027-01-01T00:00:01.000000120,2027-01-01T00:00:00.000000005,"
              "2026-12-31T00:00:00.000000007,----,0,yes,100,\n"
              "4,file-4,Plain Text,4000,,,9999-12-31T23:59:59.000000999,----,0,yes,100,\n");
}
