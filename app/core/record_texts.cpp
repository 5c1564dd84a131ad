#include "record_texts.h"

#include <string>

#include "national.h"

namespace nalo {

namespace {

// What FormatNumber(size, 32, true) gives without its blanks: a size has 26 characters
// at the most, so the field neither overflows nor pads it.
std::string SizeText(std::uint64_t size, const NationalSettings& national) {
    return GroupThousands(std::to_string(size), national);
}

// Shown whatever the valid flags of the date and the time say; written in place, so a
// record's text costs the one string it is.
void SetDateTimeText(std::string& text, const DateTime& value, const NationalSettings& national) {
    char written[kDateTextRoom + 2 + kTimeTextRoom];
    std::size_t length = DateValue(value.day, value.month, value.year).write(written, national);
    written[length++] = ' ';
    written[length++] = ' ';
    length += TimeValue(value.hours, value.minutes, value.seconds).write(written + length, national);
    text.assign(written, length);
}

std::string DateTimeText(const DateTime& value, const NationalSettings& national) {
    std::string text;
    SetDateTimeText(text, value, national);
    return text;
}

}  // namespace

std::string SizeText(std::uint64_t size) { return SizeText(size, National()); }

std::string DateTimeText(const DateTime& value) { return DateTimeText(value, National()); }

// The national settings are taken once for the record's five texts; a file's three
// moments are often one, and each moment is formatted once.
void FillRecordTexts(FileRecord& record) {
    const NationalSettings& national = National();
    record.sizeText = SizeText(record.size, national);
    SetDateTimeText(record.lastWriteText, record.lastWrite, national);
    if (CompareDateTime(record.lastAccess, record.lastWrite) == 0) record.lastAccessText = record.lastWriteText;
    else SetDateTimeText(record.lastAccessText, record.lastAccess, national);
    if (CompareDateTime(record.creation, record.lastWrite) == 0) record.creationText = record.lastWriteText;
    else if (CompareDateTime(record.creation, record.lastAccess) == 0) record.creationText = record.lastAccessText;
    else SetDateTimeText(record.creationText, record.creation, national);
    record.flagsText = FlagsText(record.attributes);
}

}  // namespace nalo
