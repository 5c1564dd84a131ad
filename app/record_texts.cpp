#include "record_texts.h"

#include "national.h"

namespace nalo {

std::string SizeText(std::uint64_t size) { return FormatNumber(size, 32, true).trimLeft().str(); }

// Shown whatever the valid flags of the date and the time say.
std::string DateTimeText(const DateTime& value) {
    return DateValue(value.day, value.month, value.year).text().str() + "  " +
           TimeValue(value.hours, value.minutes, value.seconds).text().str();
}

void FillRecordTexts(FileRecord& record) {
    record.sizeText = SizeText(record.size);
    record.lastWriteText = DateTimeText(record.lastWrite);
    record.lastAccessText = DateTimeText(record.lastAccess);
    record.creationText = DateTimeText(record.creation);
    record.flagsText = FlagsText(record.attributes);
}

}  // namespace nalo
