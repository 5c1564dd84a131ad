// The list's order: one key at a time, ascending, no second key; in the recovery tree
// folders first, then names.
#pragma once

#include "command_ids.h"
#include "file_record.h"

namespace nalo {

// Negative, 0 or positive. sortKey is a command id 201 to 209; others compare equal.
int CompareRecords(const FileRecord& a, const FileRecord& b, int sortKey, bool undeleteMode);

}  // namespace nalo
