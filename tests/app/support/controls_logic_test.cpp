// The controls' logic that draws nothing: toolbar geometry and hit-testing, splitter
// layout, user radio groups, line breaking.
#include <gtest/gtest.h>

#include "controls_logic.h"

namespace nalo {
namespace {

// Six buttons and two separators. The separators are items too, so they take up places in items()
// and in the table of left edges.
ToolbarItems MainToolbar() {
    ToolbarItems items;
    items.addButton(101, "start");
    items.addButton(102, "stop");
    items.addSeparator();
    items.addButton(103, "undelete");
    items.addButton(104, "view");
    items.addButton(105, "ea");
    items.addSeparator();
    items.addButton(360, "filter");
    return items;
}

// Each left edge follows from the item before it: a button moves the next one by 27, a separator
// by 9. From 8, two buttons put the first separator at 62 and the button after it at 71.
TEST(Toolbar, GeometryOfTheMainToolbar) {
    ToolbarItems items = MainToolbar();
    const int lefts[] = {8, 35, 62, 71, 98, 125, 152, 161};
    ASSERT_EQ(items.items().size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const ToolbarItem& item = items.items()[i];
        EXPECT_EQ(item.left, lefts[i]) << i;
        // bottom is the smaller y and top the larger one, so a button covers y from 4 to 23.
        EXPECT_EQ(item.bottom, 4) << i;
        EXPECT_EQ(item.top, 23) << i;
        EXPECT_EQ(item.right, item.kind == ToolbarItem::kButton ? item.left + 19 : item.left + 1) << i;
    }
    EXPECT_EQ(ToolbarItems::paintedHeight(), 28);
}

// Edges belong to the button: the first one spans x 8 to 27, so (27,23) still gives 101 and x 28
// gives 0. Separators and the gaps between buttons give 0 as well.
TEST(Toolbar, HitTestingAndStates) {
    ToolbarItems items = MainToolbar();
    struct Case {
        int x, y;
        std::uint16_t command;
    } cases[] = {{8, 4, 101}, {27, 23, 101}, {28, 10, 0}, {35, 10, 102}, {62, 10, 0}, {161, 10, 360},
                 {180, 23, 360}, {181, 10, 0}, {10, 3, 0}, {10, 24, 0}};
    for (const Case& c : cases) EXPECT_EQ(items.commandAt(c.x, c.y), c.command) << c.x << "," << c.y;
    EXPECT_TRUE(items.enable(104, false));
    EXPECT_EQ(items.commandAt(100, 10), 0);  // a disabled button sends nothing
    EXPECT_TRUE(items.setPressed(360, true));
    EXPECT_TRUE(items.find(360)->pressed);
    EXPECT_TRUE(items.setTooltip(103, "recover"));
    EXPECT_EQ(items.find(103)->tooltip, "recover");
    EXPECT_FALSE(items.enable(999, true));
    EXPECT_FALSE(items.setPressed(0, true));  // separators carry id 0 and are never addressed
}

// A fixed pane keeps its size and the other gets the rest: 300 - 28 leaves 272. When room runs
// out, the second pane still keeps one unit: height 20 splits into 19 and 1. The free layout
// leaves a 5 wide bar between the panes, so position 500 in 400 is cut to 394, and 394 + 5 + 1
// fills the width.
TEST(Splitter, Layouts) {
    struct Case {
        const char* name;
        std::uint32_t style;
        PaneRect splitter;
        int position, fixed;
        PaneRect first, second;
    } cases[] = {
        {"main window", 0xA, {0, 0, 600, 300}, 0, 28, {0, 0, 600, 272}, {0, 272, 600, 28}},
        {"too low for the toolbar", 0xA, {0, 0, 600, 20}, 0, 28, {0, 0, 600, 19}, {0, 19, 600, 1}},
        {"first fixed side by side", 0x5, {10, 20, 400, 100}, 0, 150, {10, 20, 150, 100}, {160, 20, 250, 100}},
        {"free with a bar", 0x1, {0, 0, 400, 100}, 100, 0, {0, 0, 100, 100}, {105, 0, 295, 100}},
        {"free position past the end", 0x1, {0, 0, 400, 100}, 500, 0, {0, 0, 394, 100}, {399, 0, 1, 100}},
        {"empty", 0xA, {0, 0, 0, 0}, 0, 28, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SplitterLayout layout = LayOutSplitter(c.style, c.splitter, c.position, c.fixed);
        auto same = [](const PaneRect& a, const PaneRect& b) { return a.x == b.x && a.y == b.y && a.cx == b.cx && a.cy == b.cy; };
        EXPECT_TRUE(same(layout.first, c.first)) << c.name << ": first " << layout.first.x << "," << layout.first.y
                                                 << " " << layout.first.cx << "x" << layout.first.cy;
        EXPECT_TRUE(same(layout.second, c.second)) << c.name << ": second " << layout.second.x << ","
                                                   << layout.second.y << " " << layout.second.cx << "x" << layout.second.cy;
    }
}

// The result lists the changes in order, the other ids of the group first and the clicked one
// last. With 0 as the first argument the rest of the group is left alone and the clicked id goes
// from true to false.
TEST(UserRadio, ClickRules) {
    auto states = UserRadioClick(1, {101, 102, 103}, 102, true);  // already checked: still checked
    EXPECT_EQ(states, (std::vector<std::pair<int, bool>>{{101, false}, {103, false}, {102, true}}));
    EXPECT_EQ(UserRadioClick(0, {101, 102}, 101, true), (std::vector<std::pair<int, bool>>{{101, false}}));
    EXPECT_EQ(UserRadioClick(1, {}, 101, false), (std::vector<std::pair<int, bool>>{{101, true}}));
}

// A line may fill the width exactly: "Search for" is 10 characters and fits in 10. Runs of blanks
// shrink to one, a word wider than the limit stays whole, and an empty text still gives one line.
TEST(WrappedText, BreaksAtBlanksAndCentres) {
    auto width = [](std::string_view text) { return static_cast<int>(text.size()); };  // one unit a character
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"Search for contents", 100, {"Search for contents"}},
        {"Search for contents", 10, {"Search for", "contents"}},
        {"Search for contents", 6, {"Search", "for", "contents"}},
        {"a  b", 10, {"a b"}},
        {"one\ntwo", 20, {"one", "two"}},
        {"", 10, {""}},
        {"unbreakableword", 5, {"unbreakableword"}},
    };
    for (const Case& c : cases) EXPECT_EQ(BreakLines(c.text, c.width, width), c.lines) << c.text << " / " << c.width;
    EXPECT_EQ(CenteredBlockTop(100, 1, 20), 40);
    EXPECT_EQ(CenteredBlockTop(100, 3, 20), 20);
    // Three lines of 20 in a height of 20 give (20 - 60) / 2 = -20: the block stays centred and
    // starts above the area instead of being moved to 0.
    EXPECT_EQ(CenteredBlockTop(20, 3, 20), -20);
    // A single & is dropped, also at the very end, and && leaves one &.
    EXPECT_EQ(StripMnemonics("Te&xt && more&"), "Text & more");
}

}  // namespace
}  // namespace nalo
