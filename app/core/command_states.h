// Which selection commands (undelete or recover, view file, view extended attributes)
// the current selection allows.
#pragma once

#include "file_record.h"

namespace nalo {

struct SelectionStates {
    bool undelete = false;  // 103
    bool viewFile = false;  // 104
    bool viewEa = false;    // 105
};

// selected: how many records are selected; first: the first of them (null when none).
SelectionStates ComputeSelectionStates(int selected, const FileRecord* first);

}  // namespace nalo
