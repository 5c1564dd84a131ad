// The filter's logic: dialog confirmation rules, date parsing, the type list and the
// test that shows or hides a record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "filter.h"

namespace nalo {
namespace {

// Local time is fixed to UTC so that moments and dates line up in every environment.
class FilterTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. tzset makes the C library take up the new TZ
    // value; nothing restores the old one, so the setting lasts for the rest of the process.
    static void SetUpTestSuite() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // timegm reads the fields as UTC whatever TZ holds. struct tm counts years from 1900 and
    // months from 0, hence the two subtractions.
    static std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        return timegm(&tm);
    }
    // The casts are needed because braces do not allow an int to be narrowed to the smaller
    // fields. The last field is the reserved byte, which CompareDateTime ignores.
    static DateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        return DateTime{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                        static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(hour),
                        static_cast<std::uint8_t>(minute), static_cast<std::uint8_t>(second), 0};
    }
    // Written and Sized each vary one property and hold the others fixed, so a test of dates or
    // sizes sees only its own criterion decide.
    static FilterCandidate Written(DateTime when) { return FilterCandidate{false, 100, when, ""}; }
    static FilterCandidate Sized(std::uint64_t size) { return FilterCandidate{false, size, At(2003, 3, 1), ""}; }

    // The dialog hands over the text of the chosen unit, not its index, and ConfirmFilter has to
    // find the index again. The cases below use 0 for years, 1 for months, 3 for days, 4 for hours
    // and 5 for minutes.
    FilterDialogValues InTheLast(std::optional<int> count, std::size_t unit = 3) const {
        FilterDialogValues values;
        values.inTheLastChecked = true;
        values.lastCount = count;
        values.timeUnitText = units_.time[unit];
        return values;
    }
    static FilterDialogValues Between(const char* from, const char* to) {
        FilterDialogValues values;
        values.betweenChecked = true;
        values.fromDateText = from;
        values.toDateText = to;
        return values;
    }
    // Size units run from large to small: 0 is GB, 1 MB, 2 KB and 3 B.
    FilterDialogValues Sizes(int from, std::size_t fromUnit, int to, std::size_t toUnit) const {
        FilterDialogValues values;
        values.sizeBetweenChecked = true;
        values.sizeFromValue = from;
        values.sizeFromUnitText = units_.size[fromUnit];
        values.sizeToValue = to;
        values.sizeToUnitText = units_.size[toUnit];
        return values;
    }

    // The helpers take their unit texts from here and the tests pass the same object to
    // ConfirmFilter, so the texts match in any language.
    FilterUnitTexts units_ = LookUpFilterUnitTexts();
};

// The list starts with two built-in entries, so the first added type lands at index 2. Duplicates
// are found without regard to case, the built-in texts count as taken, and ResetTypeList goes back
// to the two.
TEST_F(FilterTest, DefaultsAndTypeList) {
    FilterData filter;
    EXPECT_EQ(filter.contentSearchLock, 1u);
    EXPECT_EQ(filter.toDate.hours, 23);
    EXPECT_EQ(filter.toDate.seconds, 59);
    ASSERT_EQ(filter.typeList.count(), 2u);
    EXPECT_TRUE(AddTypeText(filter, "JPEG"));
    EXPECT_FALSE(AddTypeText(filter, "jpeg"));
    EXPECT_FALSE(AddTypeText(filter, ""));
    EXPECT_FALSE(AddTypeText(filter, filter.typeList.at(0).str()));
    EXPECT_TRUE(AddTypeText(filter, "ZIP"));
    EXPECT_EQ(filter.typeList.count(), 4u);
    EXPECT_EQ(filter.typeList.at(2), "JPEG");
    ResetTypeList(filter);
    EXPECT_EQ(filter.typeList.count(), 2u);
}

// Both threads offer the same type in two spellings, 1000 times in all, and only one entry may
// join the two built-in ones. This holds only if looking for a duplicate and appending happen as
// one step; otherwise both threads could find the type absent and add it.
TEST_F(FilterTest, TypeListStaysUniqueUnderConcurrentAppends) {
    FilterData filter;
    auto append = [&] {
        for (int i = 0; i < 500; ++i) AddTypeText(filter, i % 2 ? "TEXT" : "text");
    };
    std::thread a(append), b(append);
    a.join();
    b.join();
    EXPECT_EQ(filter.typeList.count(), 3u);
}

// Day and month are checked by range alone, so 31.02.2003 is accepted. Leading blanks and text
// after the year do no harm. The parts read so far are kept in a refused date: 1-3-2003 gives day
// 1, then stops at the dash and leaves month and year at 0.
TEST_F(FilterTest, DateParsing) {
    struct Case {
        const char* text;
        bool valid;
        int day, month, year;
    } cases[] = {
        {"1.3.2003", true, 1, 3, 2003},   {"01.03.2003", true, 1, 3, 2003}, {"31.02.2003", true, 31, 2, 2003},
        {" 5. 6.2010x", true, 5, 6, 2010}, {"00.03.2003", false, 0, 3, 2003}, {"01.13.2003", false, 1, 13, 2003},
        {"01.03.1900", false, 1, 3, 1900}, {"01.03.03", false, 1, 3, 3},     {"1-3-2003", false, 1, 0, 0},
        {"", false, 0, 0, 0},             {"-1.3.2003", false, -1, 3, 2003},
    };
    for (const Case& c : cases) {
        ParsedDate date = ParseFilterDate(c.text);
        EXPECT_EQ(date.valid, c.valid) << c.text;
        EXPECT_EQ(date.day, c.day) << c.text;
        EXPECT_EQ(date.month, c.month) << c.text;
        EXPECT_EQ(date.year, c.year) << c.text;
    }
}

// Units are fixed lengths taken off the current moment, not calendar steps. 90 minutes before
// 01:00 on 1 January is 23:30 the day before. 100 years are 36500 days, which leaves out the 25
// leap days from 1904 to 2000, so the result is 26 January 1903 and not 1 January.
TEST_F(FilterTest, InTheLastUnits) {
    struct Case {
        int count;
        std::size_t unit;
        std::time_t now;
        DateTime since;
    } cases[] = {
        {2, 3, Utc(2003, 3, 15, 10, 0, 0), At(2003, 3, 13, 10, 0, 0)},
        {1, 1, Utc(2004, 3, 15, 10, 0, 0), At(2004, 2, 13, 10, 0, 0)},  // 31 days across 29 February
        {1, 0, Utc(2004, 3, 1, 0, 0, 0), At(2003, 3, 2, 0, 0, 0)},      // 365 days across a leap day
        {1, 0, Utc(2005, 3, 1, 0, 0, 0), At(2004, 3, 1, 0, 0, 0)},
        {3, 4, Utc(2003, 1, 1, 1, 0, 0), At(2002, 12, 31, 22, 0, 0)},
        {90, 5, Utc(2003, 1, 1, 1, 0, 0), At(2002, 12, 31, 23, 30, 0)},
        {100, 0, Utc(2003, 1, 1, 0, 0, 0), At(1903, 1, 26, 0, 0, 0)},  // before 1970: still a moment
    };
    for (const Case& c : cases) {
        FilterData filter;
        ASSERT_TRUE(ConfirmFilter(InTheLast(c.count, c.unit), units_, c.now, filter).accepted);
        EXPECT_EQ(filter.timeUnit, c.unit);
        EXPECT_EQ(CompareDateTime(filter.since, c.since), 0)
            << c.count << " x " << c.unit << ": " << int(filter.since.day) << "." << int(filter.since.month) << "."
            << filter.since.year << " " << int(filter.since.hours) << ":" << int(filter.since.minutes);
    }
    // The limit itself is still shown: two days before 10:00:00 passes, one second earlier is
    // hidden.
    FilterData filter;
    ConfirmFilter(InTheLast(2, 3), units_, Utc(2003, 3, 15, 10, 0, 0), filter);
    EXPECT_TRUE(FilterRecord(filter, false, Written(At(2003, 3, 13, 10, 0, 0))));
    EXPECT_FALSE(FilterRecord(filter, false, Written(At(2003, 3, 13, 9, 59, 59))));
}

// The first date counts from 00:00:00 and the second to 23:59:59, so the same date twice covers
// that whole day.
TEST_F(FilterTest, BetweenDates) {
    struct Case {
        const char* from;
        const char* to;
        DateTime written;
        bool shown;
    } cases[] = {
        {"01.03.2003", "01.03.2003", At(2003, 3, 1, 0, 0, 0), true},
        {"01.03.2003", "01.03.2003", At(2003, 3, 1, 23, 59, 59), true},
        {"01.03.2003", "01.03.2003", At(2003, 2, 28, 23, 59, 59), false},
        {"01.03.2003", "01.03.2003", At(2003, 3, 2, 0, 0, 0), false},
        {"02.03.2003", "01.03.2003", At(2003, 3, 1, 12, 0, 0), false},  // reversed dates hide everything
        {"02.03.2003", "01.03.2003", At(2003, 3, 2, 12, 0, 0), false},
        {"28.02.2004", "1.3.2004", At(2004, 2, 29, 12, 0, 0), true},
    };
    for (const Case& c : cases) {
        FilterData filter;
        ASSERT_TRUE(ConfirmFilter(Between(c.from, c.to), units_, 0, filter).accepted);
        EXPECT_EQ(FilterRecord(filter, false, Written(c.written)), c.shown) << c.from << " - " << c.to;
    }
}

// Both bounds are inclusive, and unlike dates they may come in either order: 10 KB to 1 KB shows
// 1024 to 10240 bytes. 4 GB is 4294967296 bytes, one more than 32 bits can hold, so the bounds and
// sizes need 64 bits.
TEST_F(FilterTest, SizeBounds) {
    struct Case {
        int from;
        std::size_t fromUnit;
        int to;
        std::size_t toUnit;
        std::uint64_t size;
        bool shown;
    } cases[] = {
        {10, 2, 1, 2, 1023, false}, {10, 2, 1, 2, 1024, true},  {10, 2, 1, 2, 10240, true}, {10, 2, 1, 2, 10241, false},
        {1, 2, 10, 2, 1024, true},  {1, 2, 10, 2, 10241, false}, {0, 3, 4, 0, 4ull << 30, true},
        {0, 3, 4, 0, (4ull << 30) + 1, false},
    };
    for (const Case& c : cases) {
        FilterData filter;
        ASSERT_TRUE(ConfirmFilter(Sizes(c.from, c.fromUnit, c.to, c.toUnit), units_, 0, filter).accepted);
        EXPECT_EQ(FilterRecord(filter, false, Sized(c.size)), c.shown) << c.from << ".." << c.to << ": " << c.size;
    }
}

// Sizes are compared in bytes, not as typed: 1 MB and 1024 KB are both 1048576 bytes and count as
// the same value. The focus id names the field to correct, such as 106 for the first date and 107
// for the second.
TEST_F(FilterTest, RefusedConfirmations) {
    struct Case {
        const char* name;
        FilterDialogValues values;
        const char* key;
        int focus;
    };
    Case cases[] = {
        {"count 0", InTheLast(0), "FD_MSG_INVALID_VALUE", 104},
        {"count unreadable", InTheLast(std::nullopt), "FD_MSG_INVALID_VALUE", 104},
        {"bad from date", Between("00.03.2003", "01.03.2003"), "FD_MSG_INVALID_DATE", 106},
        {"bad to date", Between("01.03.2003", "1-3-2003"), "FD_MSG_INVALID_DATE", 107},
        {"1 MB and 1024 KB", Sizes(1, 1, 1024, 2), "FD_MSG_SAME_VALUES", 110},
        {"0 B and 0 GB", Sizes(0, 3, 0, 0), "FD_MSG_SAME_VALUES", 110},
        {"negative from", Sizes(-1, 3, 5, 3), "FD_MSG_INVALID_VALUE", 110},
        {"negative to", Sizes(1, 3, -5, 3), "FD_MSG_INVALID_VALUE", 112},
    };
    for (Case& c : cases) {
        FilterData filter;
        filter.dateMode = FilterData::kAnyTime;
        // A marker value: it must still be there after the refusal, which shows that the values
        // are checked before the criteria are written.
        filter.typeIndex = 3;
        FilterConfirmation result = ConfirmFilter(c.values, units_, 0, filter);
        EXPECT_FALSE(result.accepted) << c.name;
        EXPECT_STREQ(result.messageKey, c.key) << c.name;
        EXPECT_EQ(result.focusId, c.focus) << c.name;
        EXPECT_EQ(filter.typeIndex, 3u) << c.name << ": criteria changed by a refused confirmation";
    }
}

// With TEXT and ZIP added, index 0 is all types, 1 the undetected ones, 2 TEXT and 3 ZIP.
TEST_F(FilterTest, TypesHideUnrecoverableAndWhatTheConfirmationKeeps) {
    FilterData filter;
    AddTypeText(filter, "TEXT");
    AddTypeText(filter, "ZIP");
    filter.contentSearchLock = 0;
    FilterDialogValues values;
    values.typeText = "TEXT";
    values.searchContents = true;
    values.searchText = std::string(150, 'q');
    values.matchCase = true;
    ASSERT_TRUE(ConfirmFilter(values, units_, 0, filter).accepted);
    EXPECT_EQ(filter.typeIndex, 2u);
    // The search text is cut to 99 characters, not refused.
    EXPECT_EQ(filter.searchText.size(), 99u);
    // The default is 1, so a 0 that survives shows that confirming keeps the lock and the
    // collected types and changes only the criteria.
    EXPECT_EQ(filter.contentSearchLock, 0u);
    EXPECT_EQ(filter.typeList.count(), 4u);
    EXPECT_TRUE(filter.active());
    EXPECT_TRUE(filter.wantsContentSearch());

    FilterCandidate lower{false, 1, At(2003, 1, 1), "text"};
    FilterCandidate other{false, 1, At(2003, 1, 1), "ZIP"};
    FilterCandidate none{false, 1, At(2003, 1, 1), ""};
    EXPECT_TRUE(FilterRecord(filter, false, lower));
    EXPECT_FALSE(FilterRecord(filter, false, other));
    EXPECT_FALSE(FilterRecord(filter, false, none));
    // Index 1 turns the test round: only records without a type are shown.
    filter.typeIndex = 1;
    EXPECT_FALSE(FilterRecord(filter, false, lower));
    EXPECT_TRUE(FilterRecord(filter, false, none));
    filter.typeIndex = 0;
    // The first field marks a record as unrecoverable; it is hidden only when the second argument
    // of FilterRecord asks for that.
    FilterCandidate unreadable{true, 1, At(2003, 1, 1), ""};
    EXPECT_TRUE(FilterRecord(filter, false, unreadable));
    EXPECT_FALSE(FilterRecord(filter, true, unreadable));

    // A new scan empties the type list: a type chosen from the old one no longer hides
    // anything, while "not detected" keeps its meaning.
    filter.typeIndex = 3;
    ResetTypeList(filter);
    EXPECT_EQ(filter.typeIndex, 0u);
    EXPECT_TRUE(FilterRecord(filter, false, other));
    filter.typeIndex = 1;
    ResetTypeList(filter);
    EXPECT_EQ(filter.typeIndex, 1u);
    // An index past the end of the list hides nothing.
    filter.typeIndex = 7;
    EXPECT_TRUE(FilterRecord(filter, false, other));
    filter.typeIndex = 0;

    FilterDialogValues empty;
    // The box is ticked but no search text is set, which does not ask for a content search.
    empty.searchContents = true;
    ConfirmFilter(empty, units_, 0, filter);
    EXPECT_FALSE(filter.wantsContentSearch());
}

TEST(DateTimes, CompareAndPacked) {
    DateTime a{1, 3, 2003, 10, 0, 0, 9};
    DateTime b{1, 3, 2003, 10, 0, 0, 0};
    EXPECT_EQ(CompareDateTime(a, b), 0);  // the reserved byte does not count
    b.seconds = 1;
    EXPECT_EQ(CompareDateTime(a, b), -1);
    EXPECT_EQ(CompareDateTime(b, a), 1);
    // The date word holds the year from 1980 in the top 7 bits, then 4 bits of month and 5 of day,
    // so 23 means 2003. The time word has only 5 bits for seconds and stores them halved: 29 comes
    // back as 58.
    DateTime packed = DateTimeFromPacked(static_cast<std::uint16_t>((23 << 9) | (3 << 5) | 5),
                                         static_cast<std::uint16_t>((13 << 11) | (45 << 5) | 29));
    EXPECT_EQ(packed.year, 2003);
    EXPECT_EQ(packed.month, 3);
    EXPECT_EQ(packed.day, 5);
    EXPECT_EQ(packed.hours, 13);
    EXPECT_EQ(packed.minutes, 45);
    EXPECT_EQ(packed.seconds, 58);
}

}  // namespace
}  // namespace nalo
