// The list's order: one key at a time, ascending, no second key; in the recovery tree
// folders first, then names.
#pragma once

#include <string_view>

#include "command_ids.h"
#include "file_record.h"

namespace nalo {

// -1 when a is earlier, 1 when later, 0 when year, month, day, hours, minutes and
// seconds are all equal.
int CompareDateTime(const RecordDateTime& a, const RecordDateTime& b);

// Byte order with only the ASCII letters A to Z folded to a to z.
int CompareFolded(std::string_view a, std::string_view b);
bool EqualFolded(std::string_view a, std::string_view b);

// Negative, 0 or positive. sortKey is a command id 201 to 209; others compare equal.
int CompareRecords(const FileRecord& a, const FileRecord& b, int sortKey, bool undeleteMode);

}  // namespace nalo
