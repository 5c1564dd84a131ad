/*
 * Checks what the user entered in the filter dialog, turns it into criteria and tests records
 * against them. ConfirmFilter parses the values into a fresh FilterData and copies the criteria
 * over only when all of them pass; FilterRecord then applies them to one record at a time. The
 * type list is kept apart from the criteria: ResetTypeList starts it with two fixed entries,
 * AddTypeText extends it, and typeIndex points into it. Dates are compared field by field and the
 * time window is computed in UTC.
 */
#include "filter.h"

#include <cctype>
#include <cstdlib>

#include "language.h"

namespace nalo {
namespace {

// Independent of the locale, so bytes outside A to Z, including those of UTF-8 sequences, stay as
// they are.
char FoldAtoZ(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A base-10 integer as %d reads it: leading white space, a sign, then digits.
bool ReadInteger(const std::string& text, std::size_t& position, int& value) {
    // Works on a copy: `position` and `value` are written only once a number was read, so a failed
    // call leaves both as they were.
    std::size_t i = position;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t digits = i;
    long long number = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Stops growing at nine digits, so the result is at most 999999999 and fits an int.
        // Further digits are still stepped over: "12345678901" gives 123456789 with the position
        // behind the last digit.
        if (number < 100000000) number = number * 10 + (text[i] - '0');
        ++i;
    }
    // A sign with no digit after it is no number.
    if (i == digits) return false;
    value = static_cast<int>(negative ? -number : number);
    position = i;
    return true;
}

bool ReadDot(const std::string& text, std::size_t& position) {
    if (position >= text.size() || text[position] != '.') return false;
    ++position;
    return true;
}

// The first equal text wins. A text that matches none counts as the first unit, so the result is a
// valid index as long as the unit tables are not empty.
template <typename Units>
std::uint32_t UnitIndexOfText(const Units& texts, const std::string& text) {
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text) return static_cast<std::uint32_t>(i);
    return 0;
}

FilterConfirmation Refuse(const char* key, int focusId) { return {false, key, focusId}; }

// Leaves `date` untouched when the text is refused, and never sets its time of day.
bool ParseDateInto(const std::string& text, DateTime& date) {
    ParsedDate parsed = ParseFilterDate(text);
    if (!parsed.valid) return false;
    date.day = static_cast<std::uint8_t>(parsed.day);
    date.month = static_cast<std::uint8_t>(parsed.month);
    date.year = static_cast<std::uint16_t>(parsed.year);
    return true;
}

}  // namespace

int CompareDateTime(const DateTime& a, const DateTime& b) {
    if (a.year != b.year) return a.year < b.year ? -1 : 1;
    if (a.month != b.month) return a.month < b.month ? -1 : 1;
    if (a.day != b.day) return a.day < b.day ? -1 : 1;
    if (a.hours != b.hours) return a.hours < b.hours ? -1 : 1;
    if (a.minutes != b.minutes) return a.minutes < b.minutes ? -1 : 1;
    if (a.seconds != b.seconds) return a.seconds < b.seconds ? -1 : 1;
    return 0;
}

// The DOS layout: date 0x30B1 is 17.5.2004 (24 years after 1980) and time 0x6BCA is 13:30:20.
// Seconds are stored halved, so odd ones cannot occur. Fields are not range-checked: a date of 0
// gives day 0, month 0, year 1980.
DateTime DateTimeFromPacked(std::uint16_t date, std::uint16_t time) {
    DateTime result;
    result.day = static_cast<std::uint8_t>(date & 0x1F);
    result.month = static_cast<std::uint8_t>((date >> 5) & 0x0F);
    result.year = static_cast<std::uint16_t>((date >> 9) + 1980);
    result.hours = static_cast<std::uint8_t>(time >> 11);
    result.minutes = static_cast<std::uint8_t>((time >> 5) & 0x3F);
    result.seconds = static_cast<std::uint8_t>((time & 0x1F) * 2);
    return result;
}

std::time_t TimeFromDateTime(const DateTime& at) {
    // Year 0 stands for no date and becomes moment 0.
    if (at.year == 0) return 0;
    std::tm parts{};
    parts.tm_year = at.year - 1900;
    parts.tm_mon = at.month - 1;
    parts.tm_mday = at.day;
    parts.tm_hour = at.hours;
    parts.tm_min = at.minutes;
    parts.tm_sec = at.seconds;
    // Reads the parts as UTC, the reverse of UtcDateTime; mktime would shift them by the local
    // time zone.
    return timegm(&parts);
}

DateTime UtcDateTime(std::time_t moment) {
    std::tm parts{};
    // The year has to fit the 16-bit field; a moment outside that range, or one gmtime_r cannot
    // convert, gives an empty DateTime.
    if (!gmtime_r(&moment, &parts) || parts.tm_year + 1900 < 0 || parts.tm_year + 1900 > 65535) return {};
    DateTime result;
    result.day = static_cast<std::uint8_t>(parts.tm_mday);
    result.month = static_cast<std::uint8_t>(parts.tm_mon + 1);
    result.year = static_cast<std::uint16_t>(parts.tm_year + 1900);
    result.hours = static_cast<std::uint8_t>(parts.tm_hour);
    result.minutes = static_cast<std::uint8_t>(parts.tm_min);
    result.seconds = static_cast<std::uint8_t>(parts.tm_sec);
    return result;
}

FilterData::FilterData() { ResetTypeList(*this); }

// Leaves typeList out on purpose: ConfirmFilter passes a fresh object whose list holds just the
// two fixed entries, and copying it would drop the types found by the scan. A new criterion has to
// be added here too, or ConfirmFilter loses it.
void FilterData::copyCriteriaFrom(const FilterData& other) {
    dateMode = other.dateMode;
    lastCount = other.lastCount;
    timeUnit = other.timeUnit;
    since = other.since;
    fromDate = other.fromDate;
    toDate = other.toDate;
    sizeMode = other.sizeMode;
    sizeFromValue = other.sizeFromValue;
    sizeFromUnit = other.sizeFromUnit;
    sizeToValue = other.sizeToValue;
    sizeToUnit = other.sizeToUnit;
    sizeFromBytes = other.sizeFromBytes;
    sizeToBytes = other.sizeToBytes;
    typeIndex = other.typeIndex;
    searchContents = other.searchContents;
    searchText = other.searchText;
    matchCase = other.matchCase;
}

void ResetTypeList(FilterData& filter) {
    // A chosen type names an entry of the old list; a new scan's list holds other
    // types, so the choice would select a different one or none at all.
    if (filter.typeIndex >= 2) filter.typeIndex = 0;
    // The order of the two entries matters: FilterRecord takes index 0 as no type test and index 1
    // as records without a type, and compares texts only from index 2 on.
    filter.typeList.clear();
    filter.typeList.add(GetTextString("FD_ALL_TYPES"));
    filter.typeList.add(GetTextString("FD_NOT_DETECTED_TYPES"));
}

int CompareNoCase(std::string_view a, std::string_view b) {
    std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Compared as unsigned bytes, since with a signed char those from 0x80 up would sort
        // before the ASCII letters.
        unsigned char x = static_cast<unsigned char>(FoldAtoZ(a[i]));
        unsigned char y = static_cast<unsigned char>(FoldAtoZ(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text begins with the other, the shorter comes first: "Text" is before "text file".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool AddTypeText(FilterData& filter, const std::string& type) {
    // Records without a type are already covered by the fixed entry at index 1.
    if (type.empty()) return false;
    return filter.typeList.addUnless(t_string(type), [](const t_string& existing, const t_string& added) {
        return CompareNoCase(existing.str(), added.str()) == 0;
    });
}

// Reads day.month.year, with blanks allowed before each number but not before a dot; text behind
// the year is ignored. The year must be above 1900, so "17.5.2004" is valid and "17.5.04" is not.
ParsedDate ParseFilterDate(const std::string& text) {
    ParsedDate date;
    std::size_t position = 0;
    if (ReadInteger(text, position, date.day) && ReadDot(text, position) &&
        ReadInteger(text, position, date.month) && ReadDot(text, position))
        ReadInteger(text, position, date.year);
    date.valid = date.day >= 1 && date.day <= 31 && date.month >= 1 && date.month <= 12 && date.year > 1900;
    return date;
}

// Keeps the order of the unit tables, so that the index UnitIndexOfText finds here also selects
// the seconds or the factor there.
FilterUnitTexts LookUpFilterUnitTexts() {
    FilterUnitTexts texts;
    for (std::size_t i = 0; i < kTimeUnits.size(); ++i) texts.time[i] = GetTextCopy(kTimeUnits[i].key);
    for (std::size_t i = 0; i < kSizeUnits.size(); ++i) texts.size[i] = GetTextCopy(kSizeUnits[i].key);
    return texts;
}

FilterConfirmation ConfirmFilter(const FilterDialogValues& values, const FilterUnitTexts& units,
                                 std::time_t now, FilterData& filter) {
    // Everything is gathered here first, so a refusal at any point leaves `filter` unchanged.
    // Values of a mode not chosen fall back to their defaults on success.
    FilterData fresh;
    fresh.dateMode = values.inTheLastChecked ? FilterData::kInTheLast
                     : values.betweenChecked ? FilterData::kBetweenDates : FilterData::kAnyTime;
    fresh.sizeMode = values.sizeBetweenChecked ? FilterData::kBetweenSizes : FilterData::kAnySize;

    if (fresh.dateMode == FilterData::kInTheLast) {
        // A missing number is treated as 0 and so refused with it.
        int count = values.lastCount.value_or(0);
        if (count <= 0) return Refuse("FD_MSG_INVALID_VALUE", 104);
        fresh.lastCount = static_cast<std::uint32_t>(count);
        fresh.timeUnit = UnitIndexOfText(units.time, values.timeUnitText);
        // Widened before multiplying, as a large count of a long unit would overflow an int. A
        // count of 3 with a unit of 3600 seconds goes back 10800 seconds.
        std::int64_t back = static_cast<std::int64_t>(count) * kTimeUnits[fresh.timeUnit].seconds;
        // The records carry the volume's UTC times, so the window starts at a UTC moment.
        fresh.since = UtcDateTime(static_cast<std::time_t>(static_cast<std::int64_t>(now) - back));
    }
    if (fresh.dateMode == FilterData::kBetweenDates) {
        if (!ParseDateInto(values.fromDateText, fresh.fromDate)) return Refuse("FD_MSG_INVALID_DATE", 106);
        if (!ParseDateInto(values.toDateText, fresh.toDate)) return Refuse("FD_MSG_INVALID_DATE", 107);
    }
    if (fresh.sizeMode == FilterData::kBetweenSizes) {
        // Unlike the count above, a missing size is accepted as 0.
        fresh.sizeFromValue = values.sizeFromValue.value_or(0);
        fresh.sizeToValue = values.sizeToValue.value_or(0);
        if (fresh.sizeFromValue < 0) return Refuse("FD_MSG_INVALID_VALUE", 110);
        if (fresh.sizeToValue < 0) return Refuse("FD_MSG_INVALID_VALUE", 112);
        fresh.sizeFromUnit = UnitIndexOfText(units.size, values.sizeFromUnitText);
        fresh.sizeToUnit = UnitIndexOfText(units.size, values.sizeToUnitText);
        fresh.sizeFromBytes = static_cast<std::uint64_t>(fresh.sizeFromValue) * kSizeUnits[fresh.sizeFromUnit].factor;
        fresh.sizeToBytes = static_cast<std::uint64_t>(fresh.sizeToValue) * kSizeUnits[fresh.sizeToUnit].factor;
        // Compares bytes and not the entered numbers: 1024 with factor 1 equals 1 with factor
        // 1024. Bounds in reverse order pass, since FilterRecord sorts them.
        if (fresh.sizeFromBytes == fresh.sizeToBytes) return Refuse("FD_MSG_SAME_VALUES", 110);
    }
    // Searches the list of `filter`, because the one in `fresh` lacks the types the scan added.
    filter.typeList.forEach([&](std::size_t index, const t_string& entry) {
        if (entry.str() == values.typeText) fresh.typeIndex = static_cast<std::uint32_t>(index);
        return true;
    });
    fresh.searchText = values.searchText.substr(0, kSearchTextSize - 2);
    fresh.searchContents = values.searchContents ? 1 : 0;
    fresh.matchCase = values.matchCase ? 1 : 0;
    filter.copyCriteriaFrom(fresh);
    return {true, nullptr, 0};
}

// Each active criterion can only reject; what is left passes. The search text is not looked at, so
// true says nothing about a file's contents.
bool FilterRecord(const FilterData& filter, bool hideUnrecoverable, const FilterCandidate& record) {
    if (hideUnrecoverable && record.noData) return false;
    // A record written exactly at `since` stays in.
    if (filter.dateMode == FilterData::kInTheLast && CompareDateTime(record.lastWrite, filter.since) == -1)
        return false;
    if (filter.dateMode == FilterData::kBetweenDates &&
        (CompareDateTime(record.lastWrite, filter.fromDate) < 0 || CompareDateTime(record.lastWrite, filter.toDate) > 0))
        return false;
    if (filter.sizeMode == FilterData::kBetweenSizes) {
        std::int64_t a = static_cast<std::int64_t>(filter.sizeFromBytes);
        std::int64_t b = static_cast<std::int64_t>(filter.sizeToBytes);
        // Puts the bounds in order, both inclusive: from 10 to 2 bytes becomes 2 to 10, and a file
        // of 5 bytes passes.
        std::uint64_t low = static_cast<std::uint64_t>(a < b ? a : b);
        std::uint64_t high = static_cast<std::uint64_t>(a < b ? b : a);
        if (record.size < low || record.size > high) return false;
    }
    if (filter.typeIndex == 1 && !record.type.empty()) return false;
    // The count check keeps at() within the list; an index past its end tests nothing. Case is
    // ignored as in AddTypeText, so one entry stands for spellings that differ only in the case of
    // ASCII letters.
    if (filter.typeIndex >= 2 && filter.typeIndex < filter.typeList.count() &&
        CompareNoCase(record.type, filter.typeList.at(filter.typeIndex).str()) != 0)
        return false;
    return true;
}

}  // namespace nalo
