// The main window's toolbar.
#pragma once

#include <QAction>
#include <cstdint>
#include <map>

#include "controls.h"

namespace nalo {

// Start and stop scanning, a separator, undelete, view file, view extended attributes,
// a separator, filter: each the button of its action in `actions` (by command id), with
// the tooltip of its key. A command without an action gets no button.
NaloToolbar* CreateMainToolbar(QWidget* parent, const std::map<std::uint16_t, QAction*>& actions);

}  // namespace nalo
