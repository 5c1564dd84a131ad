#include "list_columns.h"

#include <QFontMetrics>
#include <QTreeView>
#include <algorithm>

#include "command_table.h"
#include "file_list_model.h"
#include "profile.h"

namespace nalo {

ListColumns::ListColumns(CommandTable& commands, QTreeView& view, const FileListModel& model)
    : commands_(commands), view_(view), model_(model) {}

void ListColumns::load() {
    visible_ = ReadVisibleColumns();
    for (std::size_t i = 0; i < kColumnCount; ++i)
        commands_.action(kFirstColumnSwitch + static_cast<int>(i))->setChecked(visible_[i]);
}

bool ListColumns::visible(int column) const {
    return column >= 0 && static_cast<std::size_t>(column) < visible_.size() && visible_[static_cast<std::size_t>(column)];
}

void ListColumns::toggle(int column) {
    if (column < 0 || static_cast<std::size_t>(column) >= visible_.size()) return;
    auto& on = visible_[static_cast<std::size_t>(column)];
    on = !on;
    commands_.action(kFirstColumnSwitch + column)->setChecked(on);
    WriteVisibleColumns(visible_);
}

void ListColumns::apply(bool undeleteMode) {
    if (!undeleteMode) return;
    for (std::size_t i = 0; i < kColumnCount; ++i) view_.setColumnHidden(static_cast<int>(i), !visible_[i]);
}

void ListColumns::setWidths() {
    QFontMetrics metrics(view_.font());
    auto width = [&metrics](const char* sample) { return metrics.horizontalAdvance(QLatin1String(sample)) + 16; };
    const int widths[kColumnRecoverable + 1] = {28,
                                                width("0000000"),
                                                width("A long recovered file name.txt"),
                                                width("Exe or Dll"),
                                                width("000'000'000"),
                                                width("00.00.0000  00:00:00"),
                                                width("00.00.0000  00:00:00"),
                                                width("00.00.0000  00:00:00"),
                                                width("RAHS"),
                                                width("00000"),
                                                width("/a folder/of a deleted file"),
                                                width("100 %")};
    for (std::size_t i = 0; i < std::size(widths); ++i) {
        int column = static_cast<int>(i);
        int title = metrics.horizontalAdvance(model_.headerData(column, Qt::Horizontal).toString()) + 16;
        view_.setColumnWidth(column, std::max(widths[i], title));
    }
}

}  // namespace nalo
