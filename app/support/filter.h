// The filter of the deleted-file list: its criteria, the rules of the filter dialog's
// confirmation and the test that shows or hides one record. Plain logic.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "list_date_time.h"
#include "t_array.h"
#include "t_string.h"

namespace nalo {

struct TimeUnit {
    const char* key;
    std::int64_t seconds;
};
inline constexpr std::array<TimeUnit, 6> kTimeUnits = {{
    {"FD_TIME_YEARS", 31536000},
    {"FD_TIME_MONTHS", 2678400},
    {"FD_TIME_WEEKS", 604800},
    {"FD_TIME_DAYS", 86400},
    {"FD_TIME_HOURS", 3600},
    {"FD_TIME_MINUTES", 60},
}};

struct SizeUnit {
    const char* key;
    std::uint64_t factor;
};
inline constexpr std::array<SizeUnit, 4> kSizeUnits = {{
    {"FD_SIZE_GB", 1073741824ull},
    {"FD_SIZE_MB", 1048576ull},
    {"FD_SIZE_KB", 1024ull},
    {"FD_SIZE_B", 1ull},
}};

inline constexpr std::size_t kSearchTextSize = 101;  // at most 99 characters used

struct FilterData {
    enum DateMode : std::uint32_t { kAnyTime = 0, kInTheLast = 1, kBetweenDates = 2 };
    enum SizeMode : std::uint32_t { kAnySize = 0, kBetweenSizes = 1 };

    // Fills the type list with the texts of "FD_ALL_TYPES" and "FD_NOT_DETECTED_TYPES".
    FilterData();

    std::uint32_t contentSearchLock = 1;  // 1 before the first scan ended and while one runs
    std::uint32_t dateMode = kAnyTime;
    std::uint32_t lastCount = 0;
    std::uint32_t timeUnit = 0;
    DateTime since{};
    DateTime fromDate{};
    DateTime toDate{0, 0, 0, 23, 59, 59, 0};
    std::uint32_t sizeMode = kAnySize;
    std::int32_t sizeFromValue = 0;
    std::uint32_t sizeFromUnit = 0;
    std::int32_t sizeToValue = 0;
    std::uint32_t sizeToUnit = 0;
    std::uint64_t sizeFromBytes = 0;
    std::uint64_t sizeToBytes = 0;
    std::uint32_t typeIndex = 0;
    t_array<t_string> typeList;
    std::uint32_t searchContents = 0;
    std::string searchText;  // at most 99 characters
    std::uint32_t matchCase = 0;

    // Every criterion but the content-search lock and the type list.
    void copyCriteriaFrom(const FilterData& other);
    // A filter counts as active when it narrows the list or asks for a content search.
    bool active() const { return dateMode != 0 || sizeMode != 0 || typeIndex != 0 || searchContents != 0; }
    // A content search is asked for with a non-empty text.
    bool wantsContentSearch() const { return searchContents != 0 && !searchText.empty(); }
};

// Empties the type list and adds its two fixed entries again (at the start of a scan).
void ResetTypeList(FilterData& filter);
// Appends a type text met by the scan unless it is empty or already there, compared
// without regard to the case of A to Z. Returns whether it was added.
bool AddTypeText(FilterData& filter, const std::string& type);

// Equality and order with only the ASCII letters A to Z folded, byte order otherwise.
int CompareNoCase(std::string_view a, std::string_view b);

// A day.month.year text ("%d.%m.%Y"): valid with day 1 to 31, month 1 to 12 and a year
// above 1900; day and month are not checked against each other.
struct ParsedDate {
    int day = 0, month = 0, year = 0;
    bool valid = false;
};
ParsedDate ParseFilterDate(const std::string& text);

// What the filter dialog holds when the user confirms it.
struct FilterDialogValues {
    bool inTheLastChecked = false;  // 102
    bool betweenChecked = false;    // 103
    std::optional<int> lastCount;   // 104; nothing when its text cannot be read
    std::string timeUnitText;       // 105
    std::string fromDateText;       // 106
    std::string toDateText;         // 107
    bool sizeBetweenChecked = false;  // 109
    std::optional<int> sizeFromValue;  // 110
    std::string sizeFromUnitText;      // 111
    std::optional<int> sizeToValue;    // 112
    std::string sizeToUnitText;        // 113
    std::string typeText;              // 114
    bool searchContents = false;       // 116
    std::string searchText;            // 118
    bool matchCase = false;            // 119
};

// The unit texts the dialog shows, in table order.
struct FilterUnitTexts {
    std::array<std::string, kTimeUnits.size()> time;
    std::array<std::string, kSizeUnits.size()> size;
};
FilterUnitTexts LookUpFilterUnitTexts();

struct FilterConfirmation {
    bool accepted = false;
    const char* messageKey = nullptr;  // "FD_MSG_INVALID_VALUE", "FD_MSG_INVALID_DATE", "FD_MSG_SAME_VALUES"
    int focusId = 0;                   // the control that receives the focus
};

// The confirmation of the filter dialog: checks the values and, when they are
// accepted, copies the new criteria into `filter` (its content-search lock and type
// list stay). `now` is the moment of the confirmation.
FilterConfirmation ConfirmFilter(const FilterDialogValues& values, const FilterUnitTexts& units,
                                 std::time_t now, FilterData& filter);

// What FilterRecord reads of a record of the list.
struct FilterCandidate {
    bool noData = false;
    std::uint64_t size = 0;
    DateTime lastWrite{};
    std::string_view type;
};

// True when the record is to be shown.
bool FilterRecord(const FilterData& filter, bool hideUnrecoverable, const FilterCandidate& record);

// The same over any record value with the fields noData, size, lastWrite and type.
template <typename Record>
bool FilterRecord(const FilterData& filter, bool hideUnrecoverable, const Record& record) {
    return FilterRecord(filter, hideUnrecoverable,
                        FilterCandidate{record.noData != 0, record.size, record.lastWrite, std::string_view(record.type)});
}

}  // namespace nalo
