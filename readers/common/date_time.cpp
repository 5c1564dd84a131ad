/*
 * Turns a count of seconds into packed date and time words using integer arithmetic alone, without
 * time zone or C library calls. The count is first moved to start at 1980, a leap year, so the
 * days divide into equal four-year cycles. The remainder is then narrowed to year, month and day.
 */
#include "date_time.h"

namespace readers {

PackedDateTime PackDateTime(std::uint32_t seconds) {
    constexpr std::uint32_t kSecondsFrom1970To1980 = 315532800;
    constexpr std::uint32_t kDaysPerCycle = 1461;  // four years, the first a leap year
    const std::uint32_t s = seconds - kSecondsFrom1970To1980;

    PackedDateTime packed;
    std::uint32_t hours = (s % 86400) / 3600;
    std::uint32_t minutes = (s % 3600) / 60;
    // Seconds are stored halved, so odd ones round down: 13:45:31 packs as 13, 45 and 15.
    packed.time = static_cast<std::uint16_t>(hours << 11 | minutes << 5 | (s % 60) / 2);

    std::uint32_t days = s / 86400;
    std::uint32_t cycles = days / kDaysPerCycle;
    // Example: 951782400 is day 7364 after the start of 1980. That is 5 cycles and 59 days, so
    // year is 0; taking off January leaves 28, which is below February's 29. The result is 29
    // February 2000, with 20 as the year field.
    std::uint32_t d = days % kDaysPerCycle;
    static constexpr std::uint32_t kYearLengths[4] = {366, 365, 365, 365};
    std::uint32_t year = 0;
    while (year < 3 && d >= kYearLengths[year]) d -= kYearLengths[year++];
    static constexpr std::uint32_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::uint32_t month = 0;
    // Stopping at 11 leaves the remaining days to December and keeps the index inside the table.
    while (month < 11) {
        std::uint32_t length = kMonthLengths[month] + (month == 1 && year == 0 ? 1 : 0);
        if (d < length) break;
        d -= length;
        ++month;
    }
    std::uint32_t yearsSince1980 = 4 * cycles + year;
    packed.date = static_cast<std::uint16_t>((yearsSince1980 & 0x7F) << 9 | (month + 1) << 5 | (d + 1));
    return packed;
}

}  // namespace readers
