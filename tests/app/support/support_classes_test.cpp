// The application's class library: strings, the locked array and the national
// formatting of dates, times and numbers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "national.h"
#include "t_array.h"
#include "t_string.h"

namespace nalo {
namespace {

// A right-aligned number without its padding.
std::string Unpadded(const t_string& text) { return text.str().substr(text.str().find_first_not_of(' ')); }

// The source has 300 characters and the result 255, so printf drops the last 45 and still returns
// a usable string. The short case shows that text under the limit passes unchanged.
TEST(TString, PrintfConstructionIsCutAt255Characters) {
    std::string long_text(300, 'x');
    EXPECT_EQ(t_string::printf("%s", long_text.c_str()).str().size(), 255u);
    EXPECT_EQ(t_string::printf("%d-%s", 7, "ab"), "7-ab");
}

// trimRight takes off spaces and tabs at the end only, so the two leading spaces stay, and a
// string of nothing but spaces becomes empty. The two-argument constructor takes a length: 3 keeps
// "abc" of "abcdef".
TEST(TString, TrimRightAndCut) {
    EXPECT_EQ(t_string("  a b \t").trimRight(), "  a b");
    EXPECT_EQ(t_string("   ").trimRight(), "");
    EXPECT_EQ(t_string("abcdef", 3), "abc");
}

TEST(TString, TranslateAndReplaceAll) {
    // Characters are mapped by position: '\r' and '\n' each become the space at the same place in
    // the second list. One line end therefore turns into two spaces and the length stays four.
    EXPECT_EQ(t_string::translate("\r\n", "  ", t_string("a\r\nb")), "a  b");
    struct Case {
        const char* text;
        const char* what;
        const char* with;
        const char* expected;
    } cases[] = {
        {"a\\tb", "\\t", "\t", "a\tb"},
        {"aaa", "aa", "X", "Xa"},
        {"abc", "x", "y", "abc"},
        {"\\t\\t", "\\t", "\t", "\t\t"},
        {"a\\nb", "\\t", "\t", "a\\nb"},
        {"", "a", "b", ""},
    };
    // Matches are taken from left to right and do not overlap: in "aaa" the first two letters
    // become "X" and the last one is left, giving "Xa". In the cases with "\\t" the searched text
    // is two characters, a backslash and a t, which become one real tab.
    for (const Case& c : cases)
        EXPECT_EQ(t_string::replaceAll(t_string(c.text), c.what, c.with), c.expected) << c.text;
}

TEST(TArray, OperationsAndConcurrentAppends) {
    t_array<t_string> array;
    EXPECT_EQ(array.add("a"), 0u);
    EXPECT_EQ(array.add("b"), 1u);
    ASSERT_EQ(array.count(), 2u);
    EXPECT_EQ(array.at(1), "b");
    // An index past the end gives an empty element instead of failing.
    EXPECT_EQ(array.at(9), "");
    // The array has to be empty before the writer starts. The walk below expects element i at
    // index i, and the leftover "a" and "b" would shift every number by two.
    array.clear();
    EXPECT_EQ(array.count(), 0u);

    // The flag is atomic because one thread sets it while the other reads it. It is set after the
    // last add, so the walks go on for as long as elements are being appended.
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) array.add(t_string::printf("%d", i));
        written = true;
    });
    // Every walk while the writer appends sees a whole prefix: element i is "i".
    while (!written) {
        // The callback returns a bool, so it uses EXPECT; the ASSERT macros need a function that
        // returns void.
        array.forEach([&](std::size_t index, const t_string& element) {
            EXPECT_EQ(element, t_string::printf("%zu", index));
            return true;
        });
    }
    // A std::thread that is still joinable when destroyed ends the program, so the join must come
    // before the array and the flag go out of scope.
    writer.join();
    EXPECT_EQ(array.count(), 2000u);
}

// DateValue takes day, month, year. Order 0 puts the month first, 1 the day, 2 gives
// year-month-day and 3 year-day-month; the unknown order 7 gives an empty text.
TEST(NationalFormatting, Dates) {
    struct Case {
        std::uint16_t order;
        char separator;
        const char* expected;
    } cases[] = {
        {1, '.', "05.03.2003"}, {0, '/', "03/05/2003"}, {2, '-', "2003-03-05"}, {3, '-', "2003-05-03"}, {7, '.', ""},
    };
    for (const Case& c : cases) {
        NationalSettings settings;
        settings.dateOrder = c.order;
        settings.dateSeparator = c.separator;
        EXPECT_EQ(DateValue(5, 3, 2003).text(settings), c.expected) << c.order;
    }
    // No separator, and numbers wider than their field: the text keeps its first ten characters.
    NationalSettings settings;
    // Uncut this would be "123.03.12345", twelve characters, so the last two digits of the year
    // are lost.
    EXPECT_EQ(DateValue(123, 3, 12345).text(settings), "123.03.123");
    // A zero separator adds no character at all, which leaves the eight digits joined.
    settings.dateSeparator = '\0';
    EXPECT_EQ(DateValue(5, 3, 2003).text(settings), "05032003");
}

// Format 0 is the 12-hour clock: 13 becomes 1 and noon stays 12 PM, but midnight is written as 0,
// not 12. Its hour has no leading zero, while format 1 pads the hour to two digits. Format 2 gives
// an empty text.
TEST(NationalFormatting, Times) {
    struct Case {
        std::uint8_t format, h, m, s;
        const char* expected;
    } cases[] = {
        {0, 0, 5, 9, "0:05:09 AM"},  {0, 12, 0, 0, "12:00:00 PM"}, {0, 23, 59, 59, "11:59:59 PM"},
        {0, 11, 59, 59, "11:59:59 AM"}, {0, 13, 1, 2, "1:01:02 PM"}, {1, 7, 8, 9, "07:08:09"}, {2, 7, 8, 9, ""},
    };
    for (const Case& c : cases) {
        NationalSettings settings;
        settings.timeFormat = c.format;
        EXPECT_EQ(TimeValue(c.h, c.m, c.s).text(settings), c.expected);
    }
    NationalSettings settings;
    settings.timeFormat = 0;
    EXPECT_EQ(TimeValue(13, 100, 200).text(settings), "1:100:200 P");  // eleven characters at most
    settings.timeFormat = 1;
    settings.timeSeparator = '\0';
    EXPECT_EQ(TimeValue(7, 8, 9).text(settings), "070809");
}

// Each time field is checked by itself against an inclusive limit, so 24:60:60 passes while an
// hour of 25 or a minute of 61 fails. For dates, zero is refused for the day and for the year.
TEST(NationalFormatting, Validity) {
    EXPECT_TRUE(DateValue(29, 2, 2100).valid());  // every fourth year is a leap year
    EXPECT_TRUE(DateValue(29, 2, 2004).valid());
    EXPECT_FALSE(DateValue(29, 2, 2003).valid());
    EXPECT_FALSE(DateValue(31, 4, 2003).valid());
    EXPECT_FALSE(DateValue(1, 13, 2003).valid());
    EXPECT_FALSE(DateValue(0, 1, 2003).valid());
    EXPECT_FALSE(DateValue(1, 1, 0).valid());
    EXPECT_TRUE(TimeValue(24, 60, 60).valid());
    EXPECT_FALSE(TimeValue(25, 0, 0).valid());
    EXPECT_FALSE(TimeValue(0, 61, 0).valid());
}

TEST(NationalFormatting, Numbers) {
    NationalSettings apostrophe;
    NationalSettings space;
    space.thousandsSeparator = ' ';
    NationalSettings german;
    german.thousandsSeparator = '.';
    german.decimalSeparator = ',';
    // The width covers the whole result, separators and padding included. A number that does not
    // fit is replaced by asterisks over the full width. 1e23 just fits: its nearest double has 23
    // digits, and with 7 separators and 2 spaces that makes 32.
    struct Case {
        double value;
        int width, decimals;
        bool grouping;
        const NationalSettings* settings;
        std::string expected;
    } cases[] = {
        {1234567, 32, 0, true, &apostrophe, std::string(23, ' ') + "1'234'567"},
        {1234567, 32, 0, true, &space, std::string(23, ' ') + "1 234 567"},
        {1e27, 32, 0, true, &apostrophe, std::string(32, '*')},
        {2e24, 32, 0, true, &apostrophe, std::string(32, '*')},  // 25 digits and 8 separators: 33
        {1e23, 32, 0, true, &apostrophe, "  99'999'999'999'999'991'611'392"},
        {12.5, 8, 1, true, &apostrophe, "    12.5"},
        {1234.5, 10, 2, true, &german, "  1.234,50"},
        {123, 5, 0, true, &apostrophe, "  123"},
        {0, 4, 0, true, &apostrophe, "   0"},
        {123456, 4, 0, false, &apostrophe, "****"},
        {1234, 6, 0, false, &apostrophe, "  1234"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.width, c.decimals, c.grouping, *c.settings), c.expected) << c.value;
    // The largest 64-bit value goes through the integer overload, since a double cannot hold it
    // exactly. It has 20 digits and 6 separators, so Unpadded removes 6 spaces.
    EXPECT_EQ(Unpadded(FormatNumber(std::uint64_t{18446744073709551615ull}, 32, true, apostrophe)),
              "18'446'744'073'709'551'615");
}

// Groups are counted leftwards from the decimal point, and the digits behind it stay as they are.
// PadLeft keeps the right end of a text that is too long, unlike FormatNumber with its asterisks.
TEST(NationalFormatting, GroupAndPad) {
    NationalSettings settings;
    EXPECT_EQ(GroupThousands("1234567", settings), "1'234'567");
    EXPECT_EQ(GroupThousands("12.5", settings), "12.5");
    EXPECT_EQ(GroupThousands("123456.75", settings), "123'456.75");
    EXPECT_EQ(GroupThousands("", settings), "");
    EXPECT_EQ(GroupThousands("-123456", settings), "-'123'456");  // the sign counts as a digit
    EXPECT_EQ(PadLeft("ab", 4, '*'), "**ab");
    EXPECT_EQ(PadLeft("abcdef", 4, ' '), "cdef");
}

TEST(NationalSettingsLoading, DefaultsCountryAndProfile) {
    NationalSettings defaults = LoadNationalSettings({});
    EXPECT_EQ(defaults.dateOrder, 1);
    EXPECT_EQ(defaults.thousandsSeparator, '\'');
    EXPECT_EQ(defaults.timeFormat, 1);

    // When the country function returns false, its changes are dropped and the profile's " " is
    // not applied either: the date still starts with the day and the thousands separator is still
    // the apostrophe.
    NationalSource unreadable{[](NationalSettings& s) { s.dateOrder = 0; return false; },
                              [](const char*) { return std::optional<std::string>(" "); }};
    NationalSettings fallback = LoadNationalSettings(unreadable);
    EXPECT_EQ(DateValue(5, 3, 2003).text(fallback), "05.03.2003");
    EXPECT_EQ(TimeValue(23, 0, 0).text(fallback), "23:00:00");
    EXPECT_EQ(FormatNumber(1234.0, 5, 0, true, fallback), "1'234");

    NationalSource us{[](NationalSettings& s) {
                          s.dateOrder = 0;
                          s.dateSeparator = '/';
                          s.thousandsSeparator = ',';
                          s.timeFormat = 0;
                          return true;
                      },
                      [](const char* key) -> std::optional<std::string> {
                          // Only the first character of a profile value counts, so " x" gives a
                          // space. A key without a value leaves the country's setting alone, as
                          // the '/' of the date shows.
                          if (std::string(key) == "sThousand") return std::string(" x");
                          return std::nullopt;
                      }};
    NationalSettings loaded = LoadNationalSettings(us);
    EXPECT_EQ(loaded.dateSeparator, '/');
    EXPECT_EQ(loaded.thousandsSeparator, ' ');
    EXPECT_EQ(Unpadded(FormatNumber(1234567.0, 32, 0, true, loaded)), "1 234 567");

    // The installed source serves the calls of text() without settings. It holds for the whole
    // process, so the empty source is installed afterwards to bring the defaults back for other
    // tests.
    InstallNationalSource(us);
    EXPECT_EQ(DateValue(5, 3, 2003).text(), "03/05/2003");
    InstallNationalSource({});
    EXPECT_EQ(DateValue(5, 3, 2003).text(), "05.03.2003");
}

}  // namespace
}  // namespace nalo
