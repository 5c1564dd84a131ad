/*
 * Builds the actions of the commands, keeps them by id, and enables or disables them as the mode
 * and the selection change. The constructor makes the main actions, then context items that copy a
 * main action's enabled state and pass their trigger on to it, and last applies undelete mode. The
 * later setters look actions up by id, so an id they use must have been added. undeleteMode_
 * remembers the mode for menus handed over afterwards through setModeMenus.
 */
#include "command_table.h"

#include "qt_text.h"

namespace nalo {

namespace {

bool TreeShowsColumn(int column) {
    return column == kColumnSize || column == kColumnLastWrite || column == kColumnLastAccess || column == kColumnCreation;
}

// The position counts: entry i labels the command kSortInode + i and also the switch of column i +
// 1, since column 0 is the icon. Entry 3, the size, thus serves kSortInode + 3 and
// kFirstColumnSwitch + 4.
const char* const kSortKeys[] = {"MENU_SORT_INODE",    "MENU_SORT_FILENAME",  "MENU_SORT_TYPE",
                                 "MENU_SORT_SIZE",     "MENU_SORT_LASTWRITE", "MENU_SORT_LASTACCESS",
                                 "MENU_SORT_CREATION", "MENU_SORT_FLAGS",     "MENU_SORT_EASIZE"};

}  // namespace

CommandTable::CommandTable(QObject* parent) : QObject(parent) {
    add(kStartScanning, "MENU_START_SCANNING");
    add(kStopScanning, "MENU_STOP_SCANNING");
    add(kUndelete, "???");  // the mode gives its text
    add(kViewFile, "MENU_VIEWFILE");
    add(kViewEa, "MENU_VIEWEA");
    add(kExit, "MENU_EXIT");
    add(kExportList, "MENU_EXPORT_LIST");
    for (int i = 0; i < kSortKeyCount; ++i) add(kSortInode + i, kSortKeys[i], true);
    add(kFirstColumnSwitch, "MENU_SORT_ICON", true);
    for (int i = 0; i < kSortKeyCount; ++i) add(kFirstColumnSwitch + 1 + i, kSortKeys[i], true);
    add(kFilter, "MENU_FILTER", true);
    add(kHideUnrecoverable, "MENU_HIDEUNRECOVERABLE", true);
    add(kAbout, "MENU_ABOUT");
    // The keys of the system first, then the desktop's own.
    action(kExit)->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence::Quit});
    action(kStartScanning)->setShortcut(QKeySequence(Qt::Key_F5));
    action(kSortInode)->setChecked(true);
    const std::pair<int, const char*> context[] = {
        {kUndelete, "???"}, {kViewFile, "CONTMENU_VIEWFILE"}, {kViewEa, "CONTMENU_VIEWEA"}};
    for (const auto& [id, key] : context) {
        QAction* main = action(id);
        auto* item = new QAction(QString::fromLatin1(key), this);
        // The changed signal also fires for a new text or tooltip; only the enabled state is
        // copied, so the item keeps its own label.
        connect(main, &QAction::changed, item, [item, main] { item->setEnabled(main->isEnabled()); });
        connect(item, &QAction::triggered, main, &QAction::trigger);
        contextActions_[id] = item;
    }
    // Has to follow the loop above, because setUndeleteMode dereferences
    // contextActions_[kUndelete]. It also gives both Undelete actions their text.
    setUndeleteMode(true);
}

// The table owns the action as its QObject parent. Adding an id twice would replace the map entry
// while the first action lived on as a child.
QAction* CommandTable::add(int id, const char* key, bool checkable) {
    auto* action = new QAction(QString::fromLatin1(key), this);
    action->setCheckable(checkable);
    action->setData(id);
    actions_[id] = action;
    return action;
}

// Gives null for an id that was never added; the setters below count on a known id.
QAction* CommandTable::action(int id) const {
    auto found = actions_.find(id);
    return found != actions_.end() ? found->second : nullptr;
}

std::map<std::uint16_t, QAction*> CommandTable::toolbarActions() const {
    std::map<std::uint16_t, QAction*> actions;
    for (int id : {kStartScanning, kStopScanning, kUndelete, kViewFile, kViewEa, kFilter})
        actions[static_cast<std::uint16_t>(id)] = action(id);
    return actions;
}

void CommandTable::SetStartEnabled(bool enabled) { action(kStartScanning)->setEnabled(enabled); }

void CommandTable::SetStopEnabled(bool enabled) { action(kStopScanning)->setEnabled(enabled); }

void CommandTable::applySelectionStates(const SelectionStates& states) {
    action(kUndelete)->setEnabled(states.undelete);
    action(kViewFile)->setEnabled(states.viewFile);
    action(kViewEa)->setEnabled(states.viewEa);
}

// Disabling leaves the check marks as they are, so the ticked sort key and columns are still
// ticked when undelete mode returns. Whether Undelete itself is enabled is left to
// applySelectionStates.
void CommandTable::setUndeleteMode(bool undelete) {
    undeleteMode_ = undelete;
    action(kUndelete)->setText(MnemonicTextOf(undelete ? "MENU_UNDELETE" : "MENU_RECOVER"));
    action(kUndelete)->setToolTip(TextOf(undelete ? "TT_UNDELETE" : "TT_RECOVER"));
    contextActions_[kUndelete]->setText(MnemonicTextOf(undelete ? "CONTMENU_UNDELETE" : "CONTMENU_RECOVER"));
    for (int id = kSortInode; id <= kSortEaSize; ++id) action(id)->setEnabled(undelete);
    // The tree shows sizes and dates: their switches stay; the filter is undelete mode's.
    for (int id = kFirstColumnSwitch; id <= kLastColumnSwitch; ++id)
        action(id)->setEnabled(undelete || TreeShowsColumn(id - kFirstColumnSwitch));
    for (int id : {kFilter, kHideUnrecoverable}) action(id)->setEnabled(undelete);
    for (QAction* menu : modeMenus_) menu->setEnabled(undelete);
}

QAction* CommandTable::contextAction(int id) const {
    auto found = contextActions_.find(id);
    return found != contextActions_.end() ? found->second : nullptr;
}

void CommandTable::setModeMenus(std::initializer_list<QAction*> menus) {
    modeMenus_.assign(menus.begin(), menus.end());
    // Applied at once, because the constructor set the mode before there were any menus. The table
    // does not own these actions, so they must stay alive while it may switch them.
    for (QAction* menu : modeMenus_) menu->setEnabled(undeleteMode_);
}

}  // namespace nalo
