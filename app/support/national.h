// National formatting of dates, times and numbers for the deleted-file list. The settings
// are filled once per process: defaults, then the country information a provider gives
// (the Qt layer takes it from the system locale), then the "PM_National" separators of
// the user profile.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "t_string.h"

namespace nalo {

struct NationalSettings {
    std::uint16_t dateOrder = 1;  // 0 month-day-year, 1 day-month-year, 2 year-month-day, 3 year-day-month
    char thousandsSeparator = '\'';
    char decimalSeparator = '.';
    char dateSeparator = '.';
    char timeSeparator = ':';
    std::uint8_t timeFormat = 1;  // 0 12-hour, 1 24-hour
};

// Where the settings come from. countryInfo fills what the system's country information
// says and returns false when it cannot be read; profileString answers a key of
// "PM_National", or nothing when the key is absent.
struct NationalSource {
    std::function<bool(NationalSettings&)> countryInfo;
    std::function<std::optional<std::string>(const char* key)> profileString;
};

NationalSettings LoadNationalSettings(const NationalSource& source);

// The process-wide settings, loaded from the installed source on first use (defaults
// when none is installed). Installing a source after the first use reloads on the next.
const NationalSettings& National();
void InstallNationalSource(NationalSource source);

inline constexpr std::size_t kDateTextRoom = 10;
inline constexpr std::size_t kTimeTextRoom = 11;

class DateValue {
public:
    DateValue() = default;
    DateValue(std::uint8_t day, std::uint8_t month, std::uint16_t year) { set(day, month, year); }
    void set(std::uint8_t day, std::uint8_t month, std::uint16_t year);
    bool valid() const { return valid_; }
    // At most 10 characters; an unknown date order gives an empty text.
    virtual t_string text() const { return text(National()); }
    t_string text(const NationalSettings& settings) const;
    // The same text at `out`, which has room for kDateTextRoom characters (no terminator);
    // its length.
    std::size_t write(char* out, const NationalSettings& settings) const;
    virtual ~DateValue() = default;

private:
    std::uint8_t day_ = 0, month_ = 0;
    std::uint16_t year_ = 0;
    bool valid_ = false;
};

class TimeValue {
public:
    TimeValue() = default;
    TimeValue(std::uint8_t hours, std::uint8_t minutes, std::uint8_t seconds, std::uint8_t hundredths = 0) {
        set(hours, minutes, seconds, hundredths);
    }
    void set(std::uint8_t hours, std::uint8_t minutes, std::uint8_t seconds, std::uint8_t hundredths = 0);
    bool valid() const { return valid_; }
    // At most 11 characters; an unknown time format gives an empty text.
    virtual t_string text() const { return text(National()); }
    t_string text(const NationalSettings& settings) const;
    // The same text at `out`, which has room for kTimeTextRoom characters (no terminator);
    // its length.
    std::size_t write(char* out, const NationalSettings& settings) const;
    virtual ~TimeValue() = default;

private:
    std::uint8_t hundredths_ = 0, seconds_ = 0, minutes_ = 0, hours_ = 0;
    bool valid_ = false;
};

bool IsValidDate(unsigned day, unsigned month, unsigned year);

// `value` in fixed point with `decimals` digits, right-aligned in `width` characters,
// grouped in thousands when asked; `width` asterisks when it does not fit or is 1e27 or
// more. The integer form formats a 64-bit size exactly.
t_string FormatNumber(double value, int width, int decimals, bool grouping);
t_string FormatNumber(double value, int width, int decimals, bool grouping, const NationalSettings& settings);
t_string FormatNumber(std::uint64_t value, int width, bool grouping, const NationalSettings& settings);
t_string FormatNumber(std::uint64_t value, int width, bool grouping);
std::string GroupThousands(const std::string& text, const NationalSettings& settings);
std::string PadLeft(const std::string& text, std::size_t width, char fill);

}  // namespace nalo
