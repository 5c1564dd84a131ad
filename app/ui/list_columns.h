// The list's columns: which of them the user switched on (kept in the profile, with their
// menu items checked to match) and how wide each one starts.
#pragma once

#include <array>

#include "command_ids.h"
#include "profile_blocks.h"

class QTreeView;

namespace nalo {

class CommandTable;
class FileListModel;

class ListColumns {
public:
    ListColumns(CommandTable& commands, QTreeView& view, const FileListModel& model);

    // The stored switches, with the menu items to match.
    void load();
    // Switches `column` (0 to 9) and stores the switches.
    void toggle(int column);
    bool visible(int column) const;
    // Shows and hides the columns by the switches in undelete mode.
    void apply(bool undeleteMode);
    // Wide enough for what each column holds, measured in the list's font.
    void setWidths();

private:
    CommandTable& commands_;
    QTreeView& view_;
    const FileListModel& model_;
    std::array<bool, kColumnCount> visible_{};
};

}  // namespace nalo
