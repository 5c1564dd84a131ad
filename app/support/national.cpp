#include "national.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace nalo {
namespace {

struct ProcessSettings {
    std::mutex mutex;
    NationalSource source;
    std::optional<NationalSettings> settings;
};

ProcessSettings& Process() {
    static ProcessSettings process;
    return process;
}

// An absent or empty answer leaves the separator as it was; of a longer one only the first
// character counts.
void TakeSeparator(const NationalSource& source, const char* key, char& separator) {
    if (!source.profileString) return;
    std::optional<std::string> answer = source.profileString(key);
    if (answer && !answer->empty()) separator = (*answer)[0];
}

// A positive value below this has at most 27 digits before the point, so they fit the 60-byte
// buffer of FormatNumber.
constexpr double kTooLarge = 1e27;

// The scan formats three moments per file: digits are written here rather than by
// printf, to the same text, and into the caller's buffer rather than a string of their
// own. `value` in decimal at `out`, zeros before it up to `width` (%0*d); returns the end.
char* PutPadded(char* out, unsigned value, std::size_t width) {
    if (width == 2 && value < 100) {  // days, months, hours, minutes, seconds
        out[0] = static_cast<char>('0' + value / 10);
        out[1] = static_cast<char>('0' + value % 10);
        return out + 2;
    }
    char digits[10];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (; width > count; --width) *out++ = '0';
    while (count > 0) *out++ = digits[--count];
    return out;
}

// Three numbers joined by a separator (none for a 0, as printf's %s gives it), each
// padded to its width: at most 3 x 5 + 2 characters for 16-bit values.
char* PutJoined(char* out, const unsigned (&values)[3], const std::size_t (&widths)[3], char separator) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0 && separator != '\0') *out++ = separator;
        out = PutPadded(out, values[i], widths[i]);
    }
    return out;
}

constexpr std::size_t kJoinedRoom = 24;

// The text from `text` to `end`, cut to `room` characters as the fixed fields cut it, at
// `out`; its length.
std::size_t CopyAtMost(char* out, const char* text, const char* end, std::size_t room) {
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(end - text), room);
    std::memcpy(out, text, length);
    return length;
}

}  // namespace

NationalSettings LoadNationalSettings(const NationalSource& source) {
    NationalSettings settings;
    if (!source.countryInfo) return settings;
    // The provider fills a copy, so one that fails halfway leaves the defaults untouched. The
    // profile's separators are read only after it succeeds.
    NationalSettings fromCountry = settings;
    if (!source.countryInfo(fromCountry)) return settings;
    settings = fromCountry;
    TakeSeparator(source, "sDate", settings.dateSeparator);
    TakeSeparator(source, "sDecimal", settings.decimalSeparator);
    TakeSeparator(source, "sThousand", settings.thousandsSeparator);
    TakeSeparator(source, "sTime", settings.timeSeparator);
    return settings;
}

const NationalSettings& National() {
    ProcessSettings& process = Process();
    std::lock_guard lock(process.mutex);
    // The source's functions run while the mutex is held, so they must not call National or
    // InstallNationalSource, which would lock it a second time.
    if (!process.settings) process.settings = LoadNationalSettings(process.source);
    return *process.settings;
}

void InstallNationalSource(NationalSource source) {
    ProcessSettings& process = Process();
    std::lock_guard lock(process.mutex);
    process.source = std::move(source);
    // Ends the life of the settings National returned by reference, so callers must not keep that
    // reference across an installation.
    process.settings.reset();
}

bool IsValidDate(unsigned day, unsigned month, unsigned year) {
    static constexpr unsigned kMonthLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it is used as an index into the table below.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    unsigned length = kMonthLength[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
    return day <= length;
}

void DateValue::set(std::uint8_t day, std::uint8_t month, std::uint16_t year) {
    day_ = day;
    month_ = month;
    year_ = year;
    // Values that fail the check are stored all the same, and text() prints them; callers who care
    // must ask valid().
    valid_ = IsValidDate(day, month, year);
}

std::size_t DateValue::write(char* out, const NationalSettings& settings) const {
    const unsigned day = day_, month = month_, year = year_;
    char text[kJoinedRoom];
    char* end = text;
    switch (settings.dateOrder) {
    case 0: end = PutJoined(text, {month, day, year}, {2, 2, 4}, settings.dateSeparator); break;
    case 1: end = PutJoined(text, {day, month, year}, {2, 2, 4}, settings.dateSeparator); break;
    case 2: end = PutJoined(text, {year, month, day}, {4, 2, 2}, settings.dateSeparator); break;
    case 3: end = PutJoined(text, {year, day, month}, {4, 2, 2}, settings.dateSeparator); break;
    default: break;
    }
    return CopyAtMost(out, text, end, kDateTextRoom);
}

t_string DateValue::text(const NationalSettings& settings) const {
    char text[kDateTextRoom];
    return t_string(std::string(text, write(text, settings)));
}

void TimeValue::set(std::uint8_t hours, std::uint8_t minutes, std::uint8_t seconds, std::uint8_t hundredths) {
    hours_ = hours;
    minutes_ = minutes;
    seconds_ = seconds;
    hundredths_ = hundredths;
    valid_ = hours <= 24 && minutes <= 60 && seconds <= 60;
}

std::size_t TimeValue::write(char* out, const NationalSettings& settings) const {
    char text[kJoinedRoom];
    char* end = text;
    if (settings.timeFormat == 0) {
        const unsigned hour = hours_ < 13 ? hours_ : hours_ - 12;
        end = PutJoined(text, {hour, minutes_, seconds_}, {1, 2, 2}, settings.timeSeparator);
        std::memcpy(end, hours_ > 11 ? " PM" : " AM", 3);
        end += 3;
    } else if (settings.timeFormat == 1) {
        end = PutJoined(text, {hours_, minutes_, seconds_}, {2, 2, 2}, settings.timeSeparator);
    }
    return CopyAtMost(out, text, end, kTimeTextRoom);
}

t_string TimeValue::text(const NationalSettings& settings) const {
    char text[kTimeTextRoom];
    return t_string(std::string(text, write(text, settings)));
}

std::string GroupThousands(const std::string& text, const NationalSettings& settings) {
    std::size_t integerLength = text.find(settings.decimalSeparator);
    if (integerLength == std::string::npos) integerLength = text.size();
    std::string result;
    // The first group takes what is left over from groups of three. "1234567.89" has 7 integer
    // digits, so lead is 1 and the pieces are "1'", "234'" and "567'"; the last separator is
    // removed and ".89" follows, giving "1'234'567.89".
    std::size_t lead = integerLength % 3;
    if (lead > 0) result.append(text, 0, lead).push_back(settings.thousandsSeparator);
    for (std::size_t i = lead; i < integerLength; i += 3)
        result.append(text, i, 3).push_back(settings.thousandsSeparator);
    // The rest (decimal separator and decimals) goes over the last separator written.
    if (!result.empty()) result.pop_back();
    result.append(text, integerLength, std::string::npos);
    return result;
}

std::string PadLeft(const std::string& text, std::size_t width, char fill) {
    // A text that is too long loses its left end: "12345" in width 3 becomes "345".
    if (text.size() >= width) return text.substr(text.size() - width);
    return std::string(width - text.size(), fill) + text;
}

namespace {
t_string Finish(std::string text, int width, bool grouping, const NationalSettings& settings) {
    // A width of zero or less counts as 0, and the result is then empty.
    std::size_t fieldWidth = width > 0 ? static_cast<std::size_t>(width) : 0;
    // Done before grouping, because GroupThousands finds the end of the integer part by the
    // national decimal separator.
    if (std::size_t point = text.find('.'); point != std::string::npos) text[point] = settings.decimalSeparator;
    if (!grouping) return text.size() > fieldWidth ? t_string(std::string(fieldWidth, '*')) : t_string(text);
    // The blanks printf padded with must go first, or they would be counted as digits when the
    // groups are formed.
    text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
    std::string grouped = GroupThousands(text, settings);
    // Checked after grouping, since the separators need room too: 1234567 fits a width of 8, but
    // "1'234'567" has 9 characters and becomes asterisks.
    if (grouped.size() > fieldWidth) grouped.assign(fieldWidth, '*');
    return t_string(PadLeft(grouped, fieldWidth, ' '));
}
}  // namespace

t_string FormatNumber(double value, int width, int decimals, bool grouping, const NationalSettings& settings) {
    if (value >= kTooLarge) return t_string(std::string(width > 0 ? static_cast<std::size_t>(width) : 0, '*'));
    char buffer[60];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals < 0 ? 0 : decimals, value);
    return Finish(buffer, width, grouping, settings);
}

t_string FormatNumber(double value, int width, int decimals, bool grouping) {
    return FormatNumber(value, width, decimals, grouping, National());
}

t_string FormatNumber(std::uint64_t value, int width, bool grouping, const NationalSettings& settings) {
    char buffer[60];
    // Printed as an integer because a double holds whole numbers exactly only up to 2^53.
    std::snprintf(buffer, sizeof buffer, "%*llu", width, static_cast<unsigned long long>(value));
    return Finish(buffer, width, grouping, settings);
}

t_string FormatNumber(std::uint64_t value, int width, bool grouping) {
    return FormatNumber(value, width, grouping, National());
}

}  // namespace nalo
