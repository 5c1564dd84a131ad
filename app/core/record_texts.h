// The texts a scanned record shows, in the national formats.
#pragma once

#include <string>

#include "file_record.h"

namespace nalo {

// Size with thousands separators; each date-time as date, two blanks, time; flags.
void FillRecordTexts(FileRecord& record);

std::string SizeText(std::uint64_t size);
std::string DateTimeText(const DateTime& value);

}  // namespace nalo
