#include "record_texts.h"

#include <cstdio>

namespace nalo {

// Stand-in national formatting until the support classes arrive.
std::string SizeText(std::uint64_t size) {
    std::string digits = std::to_string(size);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += '\'';
        text += digits[i];
    }
    return text;
}

std::string DateTimeText(const RecordDateTime& value) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d  %02d:%02d:%02d", value.day, value.month, value.year, value.hours,
                  value.minutes, value.seconds);
    return text;
}

void FillRecordTexts(FileRecord& record) {
    record.sizeText = SizeText(record.size);
    record.lastWriteText = DateTimeText(record.lastWrite);
    record.lastAccessText = DateTimeText(record.lastAccess);
    record.creationText = DateTimeText(record.creation);
    record.flagsText = FlagsText(record.attributes);
}

}  // namespace nalo
