/*
 * Derives the allowed commands from the selection's size and first record: several records allow
 * undelete without a look at any of them, none or a null record allows nothing.
 */
#include "command_states.h"

namespace nalo {

SelectionStates ComputeSelectionStates(int selected, const FileRecord* first) {
    SelectionStates states;
    if (selected > 1) {
        states.undelete = true;
        return states;
    }
    if (selected != 1 || first == nullptr) return states;
    bool readable = !first->noData && (first->size != 0 || first->isDirectory());
    bool isFile = !first->isDirectory();
    states.undelete = readable;
    states.viewFile = readable && isFile;
    // Independent of readable: an empty file with extended attributes still offers them.
    states.viewEa = isFile && first->eaSize > 0;
    return states;
}

}  // namespace nalo
