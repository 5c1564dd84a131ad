// The list's order: one key at a time, ascending, no second key; in the recovery tree
// folders first, then names.
#pragma once

#include "file_record.h"
#include "sort_key.h"

namespace nalo {

// Negative, 0 or positive.
int CompareRecords(const FileRecord& a, const FileRecord& b, SortKey key, bool undeleteMode);

}  // namespace nalo
