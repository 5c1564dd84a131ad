/*
 * Plain calculations behind the widgets, done on numbers, strings and vectors without Qt types.
 * ToolbarItems is the one part with state: adding an item derives its rectangle from the item
 * before it, and the setters and the hit test then search that list. The splitter, radio group and
 * text functions work from their arguments alone and return a result for the caller to apply.
 */
#include "controls_logic.h"

#include <algorithm>

namespace nalo {

// Needs the item's kind set and must run before the item is pushed, since items_.back() has to be
// its left neighbour. The first button spans x 8 to 27 and y 4 to 23, a separator after it x 35 to
// 36, and a button after that x 44 to 63.
void ToolbarItems::place(ToolbarItem& item) const {
    constexpr std::int32_t s = kButtonSize;
    if (items_.empty()) {
        item.left = 8;
        item.bottom = 4;
    } else {
        item.left = items_.back().right + 8;
        item.bottom = items_.back().bottom;
    }
    item.top = item.bottom + s - 1;
    item.right = item.kind == ToolbarItem::kButton ? item.left + s - 1 : item.left + 1;
}

void ToolbarItems::addButton(std::uint16_t commandId, std::string tooltip, bool pressed, bool enabled) {
    ToolbarItem item;
    item.kind = ToolbarItem::kButton;
    item.commandId = commandId;
    item.pressed = pressed;
    item.enabled = enabled;
    item.tooltip = std::move(tooltip);
    place(item);
    items_.push_back(std::move(item));
}

void ToolbarItems::addSeparator() {
    ToolbarItem item;
    item.kind = ToolbarItem::kSeparator;
    place(item);
    items_.push_back(std::move(item));
}

// Passes over separators, whose commandId stays 0. The pointer leads into items_, so adding an
// item later can invalidate it.
ToolbarItem* ToolbarItems::findButton(std::uint16_t commandId) {
    for (ToolbarItem& item : items_)
        if (item.kind == ToolbarItem::kButton && item.commandId == commandId) return &item;
    return nullptr;
}

// The cast reuses the search for const callers; findButton changes nothing, and the result is
// const again.
const ToolbarItem* ToolbarItems::find(std::uint16_t commandId) const {
    return const_cast<ToolbarItems*>(this)->findButton(commandId);
}

bool ToolbarItems::setPressed(std::uint16_t commandId, bool pressed) {
    ToolbarItem* item = findButton(commandId);
    if (item) item->pressed = pressed;
    return item != nullptr;
}

bool ToolbarItems::enable(std::uint16_t commandId, bool enabled) {
    ToolbarItem* item = findButton(commandId);
    if (item) item->enabled = enabled;
    return item != nullptr;
}

bool ToolbarItems::setTooltip(std::uint16_t commandId, std::string tooltip) {
    ToolbarItem* item = findButton(commandId);
    if (item) item->tooltip = std::move(tooltip);
    return item != nullptr;
}

// A disabled button yields 0 just like empty space, so 0 cannot serve as the id of a clickable
// button.
std::uint16_t ToolbarItems::commandAt(std::int32_t x, std::int32_t y) const {
    for (const ToolbarItem& item : items_)
        if (item.kind == ToolbarItem::kButton && item.enabled && item.contains(x, y)) return item.commandId;
    return 0;
}

std::int32_t SplitterBarWidth(std::uint32_t style) {
    return style & (kSplitterFirstFixed | kSplitterSecondFixed) ? 0 : 5;
}

SplitterLayout LayOutSplitter(std::uint32_t style, const PaneRect& splitter, std::int32_t position, std::int32_t fixedSize) {
    // Bit 0 alone decides the direction: a style without it is laid out stacked, whether or not
    // kSplitterStacked is set.
    bool sideBySide = style & kSplitterSideBySide;
    std::int32_t length = sideBySide ? splitter.cx : splitter.cy;
    std::int32_t bar = SplitterBarWidth(style);
    // The first pane wins when both fixed bits are set. A second pane fixed at 30 in a length of
    // 100 puts the position at 70, the bar being 0 wide.
    if (style & kSplitterFirstFixed) position = fixedSize;
    else if (style & kSplitterSecondFixed) position = length - fixedSize;
    // A position outside the splitter (a fixed pane larger than the splitter) gives the
    // first pane all but one pixel.
    std::int32_t largest = length - bar - 1;
    // With length 100 and a 5-pixel bar, largest is 94, so a position of 200 or of -1 becomes 94.
    if (position > largest || position < 0) position = largest;
    // A splitter no longer than its bar makes largest negative (length 4 gives -2), so the
    // position is clamped again, and rest is held at 0 below.
    if (position < 0) position = 0;
    std::int32_t rest = std::max(0, length - position - bar);
    SplitterLayout layout;
    layout.position = position;
    if (sideBySide) {
        layout.first = {splitter.x, splitter.y, position, splitter.cy};
        layout.second = {splitter.x + position + bar, splitter.y, rest, splitter.cy};
    } else {
        layout.first = {splitter.x, splitter.y, splitter.cx, position};
        layout.second = {splitter.x, splitter.y + position + bar, splitter.cx, rest};
    }
    return layout;
}

// An empty group toggles even with kind 1. The clicked id comes last: group {1, 2, 3} with 2
// clicked gives (1, false), (3, false), (2, true).
std::vector<std::pair<int, bool>> UserRadioClick(int kind, const std::vector<int>& group, int clicked,
                                                  bool clickedWasChecked) {
    std::vector<std::pair<int, bool>> states;
    if (kind == 1 && !group.empty()) {
        for (int id : group)
            if (id != clicked) states.emplace_back(id, false);
        states.emplace_back(clicked, true);
    } else {
        states.emplace_back(clicked, !clickedWasChecked);
    }
    return states;
}

std::string StripMnemonics(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Stepping past the marker copies the next character unseen, so the second & of a pair is
        // kept as text. A single & at the very end is dropped.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        else if (text[i] == '&') continue;
        result.push_back(text[i]);
    }
    return result;
}

std::vector<std::string> BreakLines(std::string_view text, int width, const std::function<int(std::string_view)>& measure) {
    std::vector<std::string> lines;
    std::size_t paragraphStart = 0;
    // The <= admits a last empty paragraph, so empty text gives one empty line and "a\n" gives "a"
    // and an empty line.
    while (paragraphStart <= text.size()) {
        std::size_t paragraphEnd = text.find('\n', paragraphStart);
        if (paragraphEnd == std::string_view::npos) paragraphEnd = text.size();
        std::string_view paragraph = text.substr(paragraphStart, paragraphEnd - paragraphStart);
        std::string line;
        std::size_t position = 0;
        while (position < paragraph.size()) {
            std::size_t wordStart = paragraph.find_first_not_of(' ', position);
            if (wordStart == std::string_view::npos) break;
            std::size_t wordEnd = paragraph.find(' ', wordStart);
            if (wordEnd == std::string_view::npos) wordEnd = paragraph.size();
            std::string_view word = paragraph.substr(wordStart, wordEnd - wordStart);
            std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            // An empty line takes its word unmeasured, otherwise a word that is too wide could not
            // be placed. At one unit per character and width 5, "aa bb cc" becomes "aa bb" and
            // "cc"; runs of blanks shrink to one.
            if (line.empty() || measure(candidate) <= width) {
                line = std::move(candidate);
            } else {
                lines.push_back(std::move(line));
                line = std::string(word);
            }
            position = wordEnd;
        }
        lines.push_back(std::move(line));
        if (paragraphEnd == text.size()) break;
        paragraphStart = paragraphEnd + 1;
    }
    return lines;
}

// Negative when the block is taller than the space: three lines of 10 in a height of 20 start at
// -5.
int CenteredBlockTop(int height, int lines, int lineHeight) { return (height - lines * lineHeight) / 2; }

}  // namespace nalo
