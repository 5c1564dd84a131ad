/*
 * Builds the record of a directory entry and the texts and times shown for it. RecordOfEntry fills
 * only what the entry itself holds; with no inode information there, PreciseTime falls back to the
 * packed dates. Times pass from PreciseTime to AppendIsoTime, which does its own calendar
 * arithmetic through DateOfDay and PutDigits. The functions keep no shared state.
 */
#include "file_record.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace nalo {

std::string FlagsText(std::uint32_t attributes) {
    std::string text = "----";
    if (attributes & FILE_ATTR_READONLY) text[0] = 'R';
    if (attributes & FILE_ATTR_ARCHIVED) text[1] = 'A';
    if (attributes & FILE_ATTR_HIDDEN) text[2] = 'H';
    if (attributes & FILE_ATTR_SYSTEM) text[3] = 'S';
    return text;
}

std::string RecoverableText(std::uint32_t percent) { return std::to_string(percent > 100 ? 100 : percent) + " %"; }

// Most deleted files of a volume go by this name: the digits are written here, as
// printf's %07d gives them; a negative low word keeps printf's own text.
std::string RecoveryName(std::uint64_t inode) {
    // Only the low 32 bits count, so inode 0x100000005 gets the same name as inode 5. Inode 42
    // gives "I0000042.RCN".
    const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(inode));
    char name[24];
    if (number < 0) {
        std::snprintf(name, sizeof name, "I%07d.RCN", number);
        return name;
    }
    char digits[10];
    std::size_t count = 0;
    // Digits come out lowest first and are written back in reverse below. The test on count gives
    // inode 0 its one digit; the largest value, 2147483647, fills all ten places.
    for (auto value = static_cast<std::uint32_t>(number); count == 0 || value != 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    char* at = name;
    *at++ = 'I';
    for (std::size_t pad = count; pad < 7; ++pad) *at++ = '0';
    while (count > 0) *at++ = digits[--count];
    std::memcpy(at, ".RCN", 4);
    return std::string(name, static_cast<std::size_t>(at + 4 - name));
}

IconIndex IconForTypeCode(std::uint32_t code) {
    switch (code) {
        case 1:
        case 2: return IconIndex::Archive;
        case 16: return IconIndex::Executable;
        case 0x10000: return IconIndex::Video;
        case 0x20000: return IconIndex::Audio;
        default: return IconIndex::None;
    }
}

namespace {

InodeTime SecondOf(const DateTime& value) {
    // A packed date with month or day 0 is no date and becomes second 0, which AppendIsoTime
    // writes as 1970-01-01T00:00:00.
    bool valid = value.month >= 1 && value.month <= 12 && value.day >= 1 && value.day <= 31;
    return InodeTime{valid ? static_cast<std::int64_t>(TimeFromDateTime(value)) : 0, 0, 0};
}

}  // namespace

InodeTime PreciseTime(const FileRecord& record, RecordTime which) {
    const InodeInfo& info = record.info;
    const bool times = (info.kept & INODE_INFO_TIMES) != 0;
    switch (which) {
        case RecordTime::Access: return times ? info.access : SecondOf(record.lastAccess);
        case RecordTime::Write: return times ? info.modification : SecondOf(record.lastWrite);
        // The packed dates are not used in place of a missing change time.
        case RecordTime::Change: return times ? info.change : InodeTime{};
        case RecordTime::Birth:
            return (info.kept & INODE_INFO_CREATION) != 0 ? info.creation : SecondOf(record.birth);
    }
    return InodeTime{};
}

namespace {

// The calendar date of a day counted from 1970-01-01 (days >= 0), by the proleptic
// Gregorian rules gmtime follows.
struct CivilDate {
    unsigned year, month, day;
};
CivilDate DateOfDay(std::int64_t days) {
    // Years are counted from March, so a leap day falls at the end of its year and shifts no other
    // month. Day 19782 gives 739250: era 5, day 8765 of it, year 23, day 365 of that year, month
    // 11 from March, hence 2024-02-29.
    const std::int64_t shifted = days + 719468;  // from 0000-03-01
    const std::int64_t era = shifted / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(shifted - era * 146097);
    // The three corrections take out the leap days passed so far, so that dividing by 365 does not
    // run a year ahead: the era's last day, 146096, gives 145999 / 365 = 399.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const unsigned month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const auto year = static_cast<unsigned>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

// `value` in `width` digits at `at`, two at a time.
char* PutDigits(char* at, unsigned value, int width) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    int i = width;
    // Filled from the right, with leading zeros; an odd width leaves one digit for the front. No
    // terminator is written, so the caller goes on from the returned end.
    for (; i >= 2; i -= 2) {
        std::memcpy(at + i - 2, kPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (i == 1) at[0] = static_cast<char>('0' + value % 10);
    return at + width;
}

}  // namespace

void AppendIsoTime(std::string& out, const InodeTime& time) {
    constexpr std::int64_t kYear10000 = 253402300800;
    constexpr std::int64_t kDay = 86400;
    // Outside these bounds nothing is appended: DateOfDay needs days from 0 up, and the year has
    // room for four digits.
    if (time.seconds < 0 || time.seconds >= kYear10000) return;
    const CivilDate date = DateOfDay(time.seconds / kDay);
    const auto second = static_cast<unsigned>(time.seconds % kDay);
    // The longest text is 19 characters plus 10 for the fraction. Second 1709210096 gives
    // 2024-02-29T12:34:56.
    char text[32];
    char* at = PutDigits(text, date.year, 4);
    *at++ = '-';
    at = PutDigits(at, date.month, 2);
    *at++ = '-';
    at = PutDigits(at, date.day, 2);
    *at++ = 'T';
    at = PutDigits(at, second / 3600, 2);
    *at++ = ':';
    at = PutDigits(at, second / 60 % 60, 2);
    *at++ = ':';
    at = PutDigits(at, second % 60, 2);
    if (time.nanoseconds != 0 && time.nanoseconds < 1000000000u) {
        *at++ = '.';
        at = PutDigits(at, time.nanoseconds, 9);
    }
    out.append(text, at);
}

std::string IsoTime(const InodeTime& time) {
    std::string iso;
    AppendIsoTime(iso, time);
    return iso;
}

std::string RightsText(std::uint32_t mode) {
    std::string text = "---------";
    const char letters[] = "rwx";
    for (int bit = 0; bit < 9; ++bit)
        if (mode & (0400u >> bit)) text[static_cast<std::size_t>(bit)] = letters[bit % 3];
    // Must follow the loop above, as it reads the 'x' written there: mode 04755 gives "rwsr-xr-x",
    // 04644 gives "rwSr--r--".
    auto special = [&text, mode](std::uint32_t flag, std::size_t at, char set, char unset) {
        if (mode & flag) text[at] = text[at] == 'x' ? set : unset;
    };
    special(04000u, 2, 's', 'S');
    special(02000u, 5, 's', 'S');
    special(01000u, 8, 't', 'T');
    return text;
}

FileRecord RecordOfEntry(const FileEntry& entry) {
    FileRecord record;
    record.inode = entry.inode;
    // The length is bounded by the array, so a name that fills it without a terminator is still
    // read correctly.
    record.fileName.assign(entry.name, strnlen(entry.name, sizeof entry.name));
    record.size = entry.size;
    record.lastWrite = DateTimeFromPacked(entry.writeDate, entry.writeTime);
    record.lastAccess = DateTimeFromPacked(entry.accessDate, entry.accessTime);
    record.creation = DateTimeFromPacked(entry.creationDate, entry.creationTime);
    record.birth = DateTimeFromPacked(entry.birthDate, entry.birthTime);
    record.attributes = entry.attributes;
    record.eaSize = entry.eaSize;
    // isDirectory reads the attributes, so they have to be set before this.
    record.icon = record.isDirectory() ? IconIndex::Directory : IconIndex::File;
    return record;
}

}  // namespace nalo
