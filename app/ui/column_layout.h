// The widths and order of the list's twelve columns, as the profile keeps them: a text
// of the widths, a '|', and the columns in the order they are shown. Plain logic.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "command_ids.h"

namespace nalo {

inline constexpr int kListColumnCount = kColumnRecoverable + 1;

struct ColumnLayout {
    std::array<int, kListColumnCount> widths{};
    std::array<int, kListColumnCount> order{};  // the column shown at each place
};

std::string LayoutText(const ColumnLayout& layout);
// Nothing unless the text holds twelve widths of 0 to 5000 and an order naming each
// column once.
std::optional<ColumnLayout> ParseLayout(const std::string& text);

}  // namespace nalo
