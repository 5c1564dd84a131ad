// "In the last N units" under a local time zone that is not UTC: the list's times are the
// volume's UTC times, so the window must begin at a UTC moment too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "filter.h"

namespace nalo {
namespace {

class FilterZoneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    static DateTime At(int year, int month, int day, int hour, int minute) {
        return DateTime{static_cast<std::uint8_t>(day),  static_cast<std::uint8_t>(month),
                        static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(hour),
                        static_cast<std::uint8_t>(minute), 0, 0};
    }
    static std::time_t Utc(int year, int month, int day, int hour, int minute) {
        return TimeFromDateTime(At(year, month, day, hour, minute));
    }
    static FilterCandidate WrittenAt(int year, int month, int day, int hour, int minute) {
        return FilterCandidate{false, 100, At(year, month, day, hour, minute), ""};
    }
    void ConfirmInTheLast(int count, std::size_t unit, std::time_t now, FilterData& filter) {
        FilterDialogValues values;
        values.inTheLastChecked = true;
        values.lastCount = count;
        values.timeUnitText = units_.time[unit];
        EXPECT_TRUE(ConfirmFilter(values, units_, now, filter).accepted);
    }
    FilterUnitTexts units_ = LookUpFilterUnitTexts();
};

// Winter (CET, UTC+1) and summer (CEST, UTC+2): a file written an hour ago is in the
// last two hours, one written three hours ago is not.
TEST_F(FilterZoneTest, TheLastHoursCountFromTheUtcMomentInEveryZoneOffset) {
    ASSERT_EQ(std::string(tzname[0]), "CET") << "the zone database's Europe/Berlin is needed";
    for (int month : {1, 7}) {
        const std::time_t now = Utc(2026, month, 15, 12, 0);
        FilterData filter;
        ConfirmInTheLast(2, 4, now, filter);
        EXPECT_EQ(filter.since.hours, 10) << "month " << month;
        EXPECT_TRUE(FilterRecord(filter, false, WrittenAt(2026, month, 15, 11, 0))) << "month " << month;
        EXPECT_TRUE(FilterRecord(filter, false, WrittenAt(2026, month, 15, 10, 0))) << "month " << month;
        EXPECT_FALSE(FilterRecord(filter, false, WrittenAt(2026, month, 15, 9, 0))) << "month " << month;
    }
}

// Across midnight of the local day: 00:30 in Berlin is still the day before in UTC.
TEST_F(FilterZoneTest, TheLastDayIsCountedInUtcAcrossTheLocalMidnight) {
    const std::time_t now = Utc(2026, 1, 14, 23, 30);  // 15 January, 00:30 in Berlin
    FilterData filter;
    ConfirmInTheLast(1, 3, now, filter);
    EXPECT_EQ(filter.since.day, 13);
    EXPECT_EQ(filter.since.hours, 23);
    EXPECT_TRUE(FilterRecord(filter, false, WrittenAt(2026, 1, 14, 0, 0)));
    EXPECT_FALSE(FilterRecord(filter, false, WrittenAt(2026, 1, 13, 23, 0)));
}

}  // namespace
}  // namespace nalo
