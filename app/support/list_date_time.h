// A moment as the list shows it, and its conversions. Plain logic.
#pragma once

#include <cstdint>
#include <ctime>

namespace nalo {

// A moment as the list shows it: full year, months and days from 1.
struct DateTime {
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint16_t year = 0;
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t reserved = 0;
};

// -1, 0 or 1 by year, month, day, hours, minutes, seconds; the reserved byte is ignored.
int CompareDateTime(const DateTime& a, const DateTime& b);
// From the platform's packed date and time words (day bits 0-4, month 5-8, year 9-15
// from 1980; hours bits 11-15, minutes 5-10, two-second units 0-4).
DateTime DateTimeFromPacked(std::uint16_t date, std::uint16_t time);
// A record's date and time (UTC) as seconds since 1970; 0 for a record without one.
std::time_t TimeFromDateTime(const DateTime& at);
// `moment` in UTC, as the records' times are; all fields 0 when it cannot be converted.
DateTime UtcDateTime(std::time_t moment);

}  // namespace nalo
