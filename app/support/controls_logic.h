// What the custom controls compute without drawing: the toolbar's items and their
// geometry, hit-testing, the splitter's layout, the user radio groups and the line
// breaking of word-wrapping labels. Coordinates here are the platform's: y grows upwards
// from the bottom edge, rectangles are inclusive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nalo {

struct ToolbarItem {
    enum Kind : std::uint8_t { kButton = 1, kSeparator = 2 };
    Kind kind = kButton;
    bool pressed = false;
    bool enabled = false;
    std::uint16_t commandId = 0;
    std::string tooltip;
    std::int32_t left = 0, bottom = 0, right = 0, top = 0;

    bool contains(std::int32_t x, std::int32_t y) const { return x >= left && x <= right && y >= bottom && y <= top; }
};

class ToolbarItems {
public:
    static constexpr std::int32_t kButtonSize = 20;

    void addButton(std::uint16_t commandId, std::string tooltip, bool pressed = false, bool enabled = true);
    void addSeparator();
    // Each addresses the first button of that command id; false when there is none.
    bool setPressed(std::uint16_t commandId, bool pressed);
    bool enable(std::uint16_t commandId, bool enabled);
    bool setTooltip(std::uint16_t commandId, std::string tooltip);

    const std::vector<ToolbarItem>& items() const { return items_; }
    const ToolbarItem* find(std::uint16_t commandId) const;
    // The command a click at (x, y) sends: the enabled button under it, or 0.
    std::uint16_t commandAt(std::int32_t x, std::int32_t y) const;
    // The height the toolbar paints: the button and four pixels above and below.
    static constexpr std::int32_t paintedHeight() { return kButtonSize + 8; }

private:
    ToolbarItem* findButton(std::uint16_t commandId);
    void place(ToolbarItem& item) const;
    std::vector<ToolbarItem> items_;
};

// Style bits of a splitter window.
inline constexpr std::uint32_t kSplitterSideBySide = 0x1;  // first pane on the left
inline constexpr std::uint32_t kSplitterStacked = 0x2;     // first pane at the bottom
inline constexpr std::uint32_t kSplitterFirstFixed = 0x4;
inline constexpr std::uint32_t kSplitterSecondFixed = 0x8;

struct PaneRect {
    std::int32_t x = 0, y = 0, cx = 0, cy = 0;
};
struct SplitterLayout {
    std::int32_t position = 0;  // size of the first pane
    PaneRect first, second;
};
// The bar is 5 pixels wide unless a pane has a fixed size.
std::int32_t SplitterBarWidth(std::uint32_t style);
SplitterLayout LayOutSplitter(std::uint32_t style, const PaneRect& splitter, std::int32_t position, std::int32_t fixedSize);

// The check states of a user radio group after a click on `clicked`: with kind 1 and a
// group, the clicked control checked and the others unchecked (also when it was
// checked already); otherwise the clicked control toggled. Pairs of (id, checked).
std::vector<std::pair<int, bool>> UserRadioClick(int kind, const std::vector<int>& group, int clicked,
                                                  bool clickedWasChecked);

// A label's text without its mnemonic markers ("&x" is x, "&&" is &).
std::string StripMnemonics(std::string_view text);
// The lines of `text` broken at blanks so that each fits `width` by `measure`; a word
// wider than the width stands on a line of its own; a LF always ends a line.
std::vector<std::string> BreakLines(std::string_view text, int width, const std::function<int(std::string_view)>& measure);
// Where the first of `lines` lines of `lineHeight` starts so that the block stands in
// the vertical middle of `height` (y growing downwards, as a painter counts).
int CenteredBlockTop(int height, int lines, int lineHeight);

}  // namespace nalo
