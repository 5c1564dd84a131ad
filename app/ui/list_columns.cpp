/*
 * Keeps one layout of widths and order for the undelete list and lends its widths to the recovery
 * tree. Loading measures defaults and lets a stored layout replace them; applying pushes switches
 * and layout into the view. In the other direction, the header's signals write the user's resizing
 * and moving back into the layout, but only while the list's mode is shown. The layout reaches the
 * profile only through store, whereas the switches are written at each toggle.
 */
#include "list_columns.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>
#include <numeric>

#include "command_table.h"
#include "file_list_model.h"
#include "profile.h"

namespace nalo {

namespace {

// The tree's name column also holds the indentation of the folders' levels.
constexpr int kTreeIndentRoom = 80;

// Columns past the last switch have nothing to turn them off and count as on, whereas visible()
// answers false for them.
bool SwitchedOn(const std::array<bool, kColumnCount>& visible, int column) {
    return column >= static_cast<int>(kColumnCount) || visible[static_cast<std::size_t>(column)];
}

}  // namespace

ListColumns::ListColumns(CommandTable& commands, QTreeView& view, const FileListModel& model, QObject* parent)
    : QObject(parent), commands_(commands), view_(view), model_(model) {
    QHeaderView* header = view_.header();
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Changes made by apply itself are not the user's, and the tree's widths must not
        // overwrite the list's. A hidden section reports width 0, which would lose the width it
        // needs when shown again.
        if (followed_ && !applying_ && width > 0 && column < kListColumnCount)
            layout_.widths[static_cast<std::size_t>(column)] = width;
    });
    // One move shifts the sections in between as well, so the whole order is read again.
    connect(header, &QHeaderView::sectionMoved, this, [this, header] {
        if (!followed_ || applying_) return;
        for (int place = 0; place < kListColumnCount; ++place)
            layout_.order[static_cast<std::size_t>(place)] = header->logicalIndex(place);
    });
}

ListColumns::~ListColumns() = default;

void ListColumns::load() {
    visible_ = ReadVisibleColumns();
    for (std::size_t i = 0; i < kColumnCount; ++i)
        commands_.action(kFirstColumnSwitch + static_cast<int>(i))->setChecked(visible_[i]);
    // Defaults go in first: with no stored text, or text that does not parse, they remain the
    // layout.
    measureDefaults();
    if (std::optional<std::string> text = QueryProfileString(QString(), kProfileApp, kColumnLayoutKey))
        if (std::optional<ColumnLayout> stored = ParseLayout(*text)) layout_ = *stored;
}

void ListColumns::store() const { WriteProfileString(QString(), kProfileApp, kColumnLayoutKey, LayoutText(layout_)); }

bool ListColumns::visible(int column) const {
    return column >= 0 && static_cast<std::size_t>(column) < visible_.size() && visible_[static_cast<std::size_t>(column)];
}

// Changes the switch, its menu item and the profile, but not the view; the column appears or goes
// at the next apply.
void ListColumns::toggle(int column) {
    if (column < 0 || static_cast<std::size_t>(column) >= visible_.size()) return;
    auto& on = visible_[static_cast<std::size_t>(column)];
    on = !on;
    commands_.action(kFirstColumnSwitch + column)->setChecked(on);
    WriteVisibleColumns(visible_);
}

int ListColumns::shownWidth() const {
    int width = 0;
    for (int column = 0; column < kListColumnCount; ++column)
        if (SwitchedOn(visible_, column)) width += layout_.widths[static_cast<std::size_t>(column)];
    return width;
}

// The flag followed_ changes last, so during the switch applying_ is what keeps the header's
// signals out of the layout.
void ListColumns::apply(bool undeleteMode) {
    applying_ = true;
    if (undeleteMode) applyList();
    else applyTree();
    applying_ = false;
    followed_ = undeleteMode;
}

void ListColumns::applyList() {
    QHeaderView* header = view_.header();
    header->setSectionsMovable(true);
    for (int column = 0; column < kListColumnCount; ++column) {
        view_.setColumnHidden(column, !SwitchedOn(visible_, column));
        view_.setColumnWidth(column, layout_.widths[static_cast<std::size_t>(column)]);
    }
    // Places are settled from the left, and the column's present place is looked up each time
    // because earlier moves shift it. For the order 2, 0, 1 the first step brings column 2 to the
    // front, and the other two already stand right.
    for (int place = 0; place < kListColumnCount; ++place)
        header->moveSection(header->visualIndex(layout_.order[static_cast<std::size_t>(place)]), place);
}

// The tree's own column always shows; its size and dates follow their switches.
void ListColumns::applyTree() {
    view_.header()->setSectionsMovable(false);
    for (int column = 0; column < FileListModel::kTreeColumnCount; ++column) {
        const int shown = FileListModel::ListColumnOfTree(column);
        view_.setColumnHidden(column, column != FileListModel::kTreeName && !SwitchedOn(visible_, shown));
        const int width = layout_.widths[static_cast<std::size_t>(shown)];
        // With a stored name width of 200 the tree's name column gets 280; the layout itself stays
        // at 200.
        view_.setColumnWidth(column, column == FileListModel::kTreeName ? width + kTreeIndentRoom : width);
    }
}

// Wide enough for what each column holds, measured in the list's font.
void ListColumns::measureDefaults() {
    QFontMetrics metrics(view_.font());
    auto width = [&metrics](const char* sample) { return metrics.horizontalAdvance(QLatin1String(sample)) + 16; };
    const int widths[kListColumnCount] = {28,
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
    const bool undelete = model_.undeleteMode();
    // Each default is the wider of sample and title: a sample of 60 under a title of 75 gives 75.
    // Outside undelete mode the title counts as 0 and the sample decides.
    for (int column = 0; column < kListColumnCount; ++column) {
        // The titles are those of undelete mode, where the defaults are measured.
        const int title = undelete ? metrics.horizontalAdvance(model_.headerData(column, Qt::Horizontal).toString()) + 16 : 0;
        layout_.widths[static_cast<std::size_t>(column)] = std::max(widths[column], title);
    }
    std::iota(layout_.order.begin(), layout_.order.end(), 0);
}

}  // namespace nalo
