/*
 * Builds the toolbar from a fixed table whose order is the order on screen, taking each button's
 * action from the caller's map so that menu and toolbar can share it.
 */
#include "main_toolbar.h"

#include "command_ids.h"
#include "qt_text.h"

namespace nalo {

NaloToolbar* CreateMainToolbar(QWidget* parent, const std::map<std::uint16_t, QAction*>& actions) {
    struct Button {
        int command;  // 0 for a separator
        const char* tooltipKey;
        int bitmap;
    };
    static constexpr Button kButtons[] = {
        {kStartScanning, "TT_START_SCANNING", 501}, {kStopScanning, "TT_STOP_SCANNING", 502}, {0, nullptr, 0},
        {kUndelete, "TT_UNDELETE", 503},           {kViewFile, "TT_VIEW_FILE", 504},
        {kViewEa, "TT_VIEW_EA", 505},              {0, nullptr, 0},
        {kFilter, "TT_FILTER", 506},
    };
    auto* toolbar = new NaloToolbar(parent);
    for (const Button& button : kButtons) {
        if (button.command == 0) {
            toolbar->addSeparator();
            continue;
        }
        // Looks up without inserting, since the map is const; a null action is passed over like a
        // missing one, while the separators are added regardless.
        auto given = actions.find(static_cast<std::uint16_t>(button.command));
        if (given != actions.end() && given->second)
            toolbar->addButton(given->second, TextOf(button.tooltipKey), ToolbarPicture(button.bitmap));
    }
    return toolbar;
}

}  // namespace nalo
