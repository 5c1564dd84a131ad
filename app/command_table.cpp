/*
 * Builds the window's commands as QActions keyed by id and keeps their texts, enabled states and
 * context-menu twins in step. The constructor registers each command with add and ends with
 * setUndeleteMode, which sets the texts and states that depend on the mode. A click on a main
 * action or on its twin ends in the same triggered(id) signal. Loops run over ranges of ids and
 * action returns null for an id never added, so the numbering and the add calls must agree.
 */
#include "command_table.h"

#include "app_texts.h"
#include "icon_set.h"

namespace nalo {

namespace {

// The order must follow the ids: entry i names the command kSortInode + i and also the column
// switch kFirstColumnSwitch + 1 + i.
const char* const kSortKeys[] = {"MENU_SORT_INODE",    "MENU_SORT_FILENAME",   "MENU_SORT_TYPE",
                                 "MENU_SORT_SIZE",     "MENU_SORT_LASTWRITE",  "MENU_SORT_LASTACCESS",
                                 "MENU_SORT_CREATION", "MENU_SORT_FLAGS",      "MENU_SORT_EASIZE"};

// The first text of a pair is a command id in digits, which the constructor reads with std::stoi;
// that id must have been added by then.
const char* const kTooltips[][2] = {{"101", "TT_START_SCANNING"}, {"102", "TT_STOP_SCANNING"},
                                    {"104", "TT_VIEW_FILE"},      {"105", "TT_VIEW_EA"},
                                    {"360", "TT_FILTER"}};

}  // namespace

// The language texts mark the access key with '~', Qt with '&'. Real ampersands are doubled first,
// or the marks made from '~' would be doubled too: "~Find & copy" becomes "&Find && copy".
QString MenuText(const QString& text) {
    QString result = text;
    result.replace(QLatin1Char('&'), QLatin1String("&&"));
    result.replace(QLatin1Char('~'), QLatin1Char('&'));
    return result;
}

CommandTable::CommandTable(const IconSet& icons, QObject* parent) : QObject(parent) {
    add(kStartScanning, "MENU_START_SCANNING");
    add(kStopScanning, "MENU_STOP_SCANNING");
    add(kUndelete, "MENU_UNDELETE");
    add(kViewFile, "MENU_VIEWFILE");
    add(kViewEa, "MENU_VIEWEA");
    add(kExit, "MENU_EXIT");
    add(kExportList, "MENU_EXPORT_LIST");
    for (int i = 0; i < 9; ++i) add(kSortInode + i, kSortKeys[i], true);
    add(kFirstColumnSwitch, "MENU_SORT_ICON", true);
    for (int i = 0; i < 9; ++i) add(kFirstColumnSwitch + 1 + i, kSortKeys[i], true);
    add(kFilter, "MENU_FILTER", true);
    add(kHideUnrecoverable, "MENU_HIDEUNRECOVERABLE", true);
    add(kAbout, "MENU_ABOUT");
    for (int id : {kStartScanning, kStopScanning, kUndelete, kViewFile, kViewEa, kFilter})
        action(id)->setIcon(icons.commandIcon(id));
    for (const auto& tip : kTooltips) action(std::stoi(tip[0]))->setToolTip(Text(tip[1]));
    // The Part's keys first, then the desktop's own.
    action(kExit)->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence::Quit});
    action(kStartScanning)->setShortcut(QKeySequence(Qt::Key_F5));
    action(kStopScanning)->setShortcut(QKeySequence(Qt::Key_Escape));
    action(kSortInode)->setChecked(true);
    // These three get a second action because the context menu words them differently. The twin
    // takes over the enabled state each time the main action changes, but the icon only once,
    // here.
    for (int id : {kUndelete, kViewFile, kViewEa}) {
        QAction* main = action(id);
        auto* item = new QAction(main->icon(), QString(), this);
        connect(main, &QAction::changed, item, [item, main] { item->setEnabled(main->isEnabled()); });
        connect(item, &QAction::triggered, this, [this, id] { emit triggered(id); });
        contextActions_[id] = item;
    }
    // Must come after the loops above, as it uses the actions and the context twins.
    setUndeleteMode(true);
}

QAction* CommandTable::add(int id, const char* key, bool checkable) {
    auto* action = new QAction(MenuText(Text(key)), this);
    action->setCheckable(checkable);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { emit triggered(id); });
    actions_[id] = action;
    return action;
}

QAction* CommandTable::action(int id) const {
    auto found = actions_.find(id);
    return found != actions_.end() ? found->second : nullptr;
}

void CommandTable::SetStartEnabled(bool enabled) {
    action(kStartScanning)->setEnabled(enabled);
    if (contentSearchLock_ != nullptr) *contentSearchLock_ = 0;
}

void CommandTable::SetStopEnabled(bool enabled) {
    action(kStopScanning)->setEnabled(enabled);
    if (contentSearchLock_ != nullptr) *contentSearchLock_ = 1;
}

void CommandTable::applySelectionStates(const SelectionStates& states) {
    action(kUndelete)->setEnabled(states.undelete);
    action(kViewFile)->setEnabled(states.viewFile);
    action(kViewEa)->setEnabled(states.viewEa);
}

void CommandTable::setUndeleteMode(bool undelete) {
    undeleteMode_ = undelete;
    action(kUndelete)->setText(MenuText(Text(undelete ? "MENU_UNDELETE" : "MENU_RECOVER")));
    action(kUndelete)->setToolTip(Text(undelete ? "TT_UNDELETE" : "TT_RECOVER"));
    // Both loops touch every id in their range, so a gap in the numbering would give a null action
    // here.
    for (int id = kSortInode; id <= kSortEaSize; ++id) action(id)->setEnabled(undelete);
    for (int id = kFirstColumnSwitch; id <= kHideUnrecoverable; ++id) action(id)->setEnabled(undelete);
    for (QAction* menu : modeMenus_) menu->setEnabled(undelete);
    updateContextTexts();
}

void CommandTable::updateContextTexts() {
    contextActions_[kUndelete]->setText(MenuText(Text(undeleteMode_ ? "CONTMENU_UNDELETE" : "CONTMENU_RECOVER")));
    contextActions_[kViewFile]->setText(MenuText(Text("CONTMENU_VIEWFILE")));
    contextActions_[kViewEa]->setText(MenuText(Text("CONTMENU_VIEWEA")));
}

QAction* CommandTable::contextAction(int id) const {
    auto found = contextActions_.find(id);
    return found != contextActions_.end() ? found->second : nullptr;
}

void CommandTable::setModeMenus(std::initializer_list<QAction*> menus) {
    modeMenus_.assign(menus.begin(), menus.end());
    // The constructor set the mode before these menus were known, so they take the current one
    // here; later changes reach them through setUndeleteMode.
    for (QAction* menu : modeMenus_) menu->setEnabled(undeleteMode_);
}

}  // namespace nalo
