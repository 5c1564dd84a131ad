// The list's order, its enabling rules and the record fields, without any window.
#include <gtest/gtest.h>

#include "command_states.h"
#include "file_record.h"
#include "record_order.h"

using namespace nalo;

namespace {

// Compares hand-built FileRecords, so no volume or list has to be opened. Record and At make the
// inputs, and each test sets only the fields its rule reads. CompareRecords is tested in both of
// its orders: with true as last argument the key decides, with false folders come first and then
// names. ComputeSelectionStates gets the number of selected records and the first of them.
FileRecord Record(std::uint64_t inode, std::string name) {
    FileRecord record;
    record.inode = inode;
    record.fileName = std::move(name);
    return record;
}

// Takes the date year first, while DateTime is filled day, month, year; its last field stays 0.
DateTime At(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t h, std::uint8_t m, std::uint8_t s) {
    return DateTime{day, month, year, h, m, s, 0};
}

}  // namespace

TEST(CompareRecords, EachKeyOrdersItsFieldAscending) {
    FileRecord low = Record(10, "alpha"), high = Record(20, "beta");
    low.type = "Rar";
    high.type = "zip";
    low.size = 0xFFFFFFFFull;  // 4 GiB - 1 against 4 GiB: the high word counts
    high.size = 0x100000000ull;
    low.lastWrite = low.lastAccess = low.creation = At(2001, 1, 1, 0, 0, 0);
    high.lastWrite = high.lastAccess = high.creation = At(2001, 1, 1, 0, 0, 2);
    low.flagsText = "-A--";
    high.flagsText = "R---";
    low.eaSize = 4;
    high.eaSize = 400;
    // The low record is lower in each field set above, so one pair serves all keys. The cast needs
    // the keys to be numbered from 0 without gaps.
    for (int index = 0; index < kSortKeyCount; ++index) {
        const auto key = static_cast<SortKey>(index);
        EXPECT_LT(CompareRecords(low, high, key, true), 0) << index;
        EXPECT_GT(CompareRecords(high, low, key, true), 0) << index;
        EXPECT_EQ(CompareRecords(low, low, key, true), 0) << index;
    }
    EXPECT_EQ(CompareRecords(low, high, static_cast<SortKey>(kSortKeyCount), true), 0)
        << "an unknown key compares nothing";
}

TEST(CompareRecords, NamesFoldOnlyAsciiLetters) {
    // The inodes differ, 1 and 2, and the result is still 0: equal names are not decided by
    // another field.
    EXPECT_EQ(CompareRecords(Record(1, "ReadMe"), Record(2, "README"), SortKey::FileName, true), 0);
    // '_' (0x5F) sorts before 'Z' folded to 'z' (0x7A), though 'Z' itself is 0x5A.
    EXPECT_LT(CompareRecords(Record(1, "a_"), Record(2, "aZ"), SortKey::FileName, true), 0);
    // These are the UTF-8 bytes of a capital and a small a with diaeresis, which stay different.
    EXPECT_NE(CompareRecords(Record(1, "\xC3\x84"), Record(2, "\xC3\xA4"), SortKey::FileName, true), 0)
        << "no folding beyond A to Z";
}

TEST(CompareRecords, RecoveryTreePutsFoldersFirstThenNames) {
    // By name alone the file would come first, alpha before zeta, so the folder rule has to
    // outrank the name.
    FileRecord folder = Record(5, "zeta"), file = Record(6, "alpha");
    folder.attributes = FILE_ATTR_DIRECTORY;
    EXPECT_LT(CompareRecords(folder, file, SortKey::Inode, false), 0);
    EXPECT_GT(CompareRecords(file, folder, SortKey::Size, false), 0);
    // Inode 9 against 1 would give the opposite result; with false the key passed in is not used.
    EXPECT_LT(CompareRecords(Record(9, "Apple"), Record(1, "banana"), SortKey::Inode, false), 0);
}

TEST(SelectionStates, FollowTheSelectedRecords) {
    FileRecord file = Record(1, "a");
    file.size = 10;
    file.eaSize = 20;
    FileRecord empty = Record(2, "b");
    FileRecord noData = file;
    // The size stays 10, so only the flag can switch off undelete and the file view; the
    // attributes remain viewable.
    noData.noData = true;
    FileRecord folder = Record(3, "c");
    folder.attributes = FILE_ATTR_DIRECTORY;
    // Attributes are present, yet the expected viewEa is false for a folder.
    folder.eaSize = 8;
    FileRecord plain = file;
    plain.eaSize = 0;
    struct Case {
        const char* what;
        int selected;
        const FileRecord* first;
        bool undelete, viewFile, viewEa;
    } cases[] = {
        {"nothing", 0, nullptr, false, false, false},
        {"a file with data and attributes", 1, &file, true, true, true},
        {"a file without attributes", 1, &plain, true, true, false},
        {"an empty file", 1, &empty, false, false, false},
        {"a file whose data is gone", 1, &noData, false, false, true},
        {"a folder of the tree", 1, &folder, true, false, false},
        {"two records, the first empty", 2, &empty, true, false, false},
    };
    for (const Case& c : cases) {
        // With two selected, undelete is on although the first record is empty, and both views are
        // off because they need a single record.
        SelectionStates states = ComputeSelectionStates(c.selected, c.first);
        EXPECT_EQ(states.undelete, c.undelete) << c.what;
        EXPECT_EQ(states.viewFile, c.viewFile) << c.what;
        EXPECT_EQ(states.viewEa, c.viewEa) << c.what;
    }
}

TEST(FileRecordFields, FlagsRecoveryNamesAndTypeIcons) {
    EXPECT_EQ(FlagsText(FILE_ATTR_READONLY | FILE_ATTR_HIDDEN), "R-H-");
    // The letters have fixed places, R A H S, and the directory bit adds none.
    EXPECT_EQ(FlagsText(FILE_ATTR_ARCHIVED | FILE_ATTR_SYSTEM | FILE_ATTR_DIRECTORY), "-A-S");
    EXPECT_EQ(RecoveryName(4711), "I0004711.RCN");
    EXPECT_EQ(RecoveryName(123), "I0000123.RCN");
    // Seven digits are the least width, not a limit: the eighth is kept.
    EXPECT_EQ(RecoveryName(12345678), "I12345678.RCN");
    EXPECT_EQ(RecoveryName(0), "I0000000.RCN");
    EXPECT_EQ(RecoveryName(0x1'7FFF'FFFFull), "I2147483647.RCN");  // the low word only
    EXPECT_EQ(RecoveryName(0x8000'0000u), "I-2147483648.RCN");     // as printf's %07d of the int
    EXPECT_EQ(IconForTypeCode(2), IconIndex::Archive);
    EXPECT_EQ(IconForTypeCode(0x20000), IconIndex::Audio);
    EXPECT_EQ(IconForTypeCode(0), IconIndex::None);
}

