// The list's columns: which of them the user switched on (kept in the profile, with their
// menu items checked to match), their widths and order (kept too), in undelete mode and
// in the recovery tree.
#pragma once

#include <QObject>
#include <array>

#include "column_layout.h"
#include "command_ids.h"
#include "profile_blocks.h"

class QTreeView;

namespace nalo {

class CommandTable;
class FileListModel;

class ListColumns : public QObject {
    Q_OBJECT
public:
    ListColumns(CommandTable& commands, QTreeView& view, const FileListModel& model, QObject* parent = nullptr);
    ~ListColumns() override;

    // The stored switches, with the menu items to match, and the stored layout.
    void load();
    // Switches `column` (0 to 9) and stores the switches.
    void toggle(int column);
    bool visible(int column) const;
    // Shows the columns of the mode by the switches, at their widths and in their order.
    void apply(bool undeleteMode);
    // Keeps the widths and order in the profile.
    void store() const;
    // What the undelete mode's shown columns take side by side.
    int shownWidth() const;

private:
    void measureDefaults();
    void applyList();
    void applyTree();

    CommandTable& commands_;
    QTreeView& view_;
    const FileListModel& model_;
    std::array<bool, kColumnCount> visible_{};
    ColumnLayout layout_;
    bool applying_ = false;
    bool followed_ = false;  // the header's changes are the list's layout
};

}  // namespace nalo
