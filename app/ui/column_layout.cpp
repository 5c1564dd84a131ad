/*
 * Turns a column layout into one line of text and back: the widths, a bar, then the order, each as
 * comma-separated numbers. Parsing is all or nothing, so a damaged text yields no layout rather
 * than a partly filled one.
 */
#include "column_layout.h"

#include <charconv>

namespace nalo {

namespace {

constexpr int kWidestColumn = 5000;

std::string Numbers(const std::array<int, kListColumnCount>& values) {
    std::string text;
    for (int value : values) text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

// Exactly kListColumnCount numbers from `low` to `high`, comma separated.
bool ReadNumbers(std::string_view text, int low, int high, std::array<int, kListColumnCount>& values) {
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        // With three columns "80,120" fails here at the third number, as the text has ended.
        if (i > 0 && (at == end || *at++ != ',')) return false;
        auto [next, error] = std::from_chars(at, end, values[i]);
        // from_chars also reports empty fields, leading spaces and numbers too large for an int.
        if (error != std::errc() || values[i] < low || values[i] > high) return false;
        at = next;
    }
    // Rejects anything left over, such as an extra number or a second bar.
    return at == end;
}

}  // namespace

std::string LayoutText(const ColumnLayout& layout) { return Numbers(layout.widths) + "|" + Numbers(layout.order); }

std::optional<ColumnLayout> ParseLayout(const std::string& text) {
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos) return std::nullopt;
    ColumnLayout layout;
    const std::string_view whole(text);
    if (!ReadNumbers(whole.substr(0, bar), 0, kWidestColumn, layout.widths)) return std::nullopt;
    if (!ReadNumbers(whole.substr(bar + 1), 0, kListColumnCount - 1, layout.order)) return std::nullopt;
    std::array<bool, kListColumnCount> named{};
    for (int column : layout.order) {
        // As many distinct numbers as columns, all in range, name every column exactly once;
        // "0,0,2" is refused.
        if (named[static_cast<std::size_t>(column)]) return std::nullopt;
        named[static_cast<std::size_t>(column)] = true;
    }
    return layout;
}

}  // namespace nalo
