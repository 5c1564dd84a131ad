// One QAction per command id: the menu item, the toolbar button and the context menu
// item of an id are one action, so one call enables, checks or re-labels all three.
// Actions are made with their language keys as texts; TranslateMenu gives the texts.
// What each action does is connected in command_connections.cpp.
#pragma once

#include <QAction>
#include <QObject>
#include <map>
#include <vector>

#include "command_ids.h"
#include "command_states.h"
#include "sort_key.h"

namespace nalo {

class CommandTable : public QObject {
    Q_OBJECT
public:
    explicit CommandTable(QObject* parent = nullptr);

    QAction* action(int id) const;
    bool enabled(int id) const { return action(id)->isEnabled(); }
    bool checked(int id) const { return action(id)->isChecked(); }
    // The actions of the toolbar's commands, by id.
    std::map<std::uint16_t, QAction*> toolbarActions() const;

    void SetStartEnabled(bool enabled);
    void SetStopEnabled(bool enabled);

    void applySelectionStates(const SelectionStates& states);
    // Texts of command 103 and whether sorting, view and filter are offered.
    void setUndeleteMode(bool undelete);
    // The context menu's items 103 to 105: their own texts, the state of the main action,
    // which they trigger.
    QAction* contextAction(int id) const;
    // The submenus that follow the mode with the sort commands.
    void setModeMenus(std::initializer_list<QAction*> menus);

private:
    QAction* add(int id, const char* key, bool checkable = false);

    std::map<int, QAction*> actions_;
    std::map<int, QAction*> contextActions_;
    std::vector<QAction*> modeMenus_;
    bool undeleteMode_ = true;
};

}  // namespace nalo
