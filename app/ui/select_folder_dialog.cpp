/*
 * Lets the user pick a destination folder from a tree of mounted file systems or by typing its
 * path, and create a new folder there. The tree stays one level ahead of the view: a record has
 * its subfolders before it is expanded, and expanding it lists those of its children. Moving the
 * cursor rewrites the path field, and a typed path moves the cursor once OK or the create button
 * takes it. Both ways end in folder_, which SelectFolder reads after the dialog was accepted.
 */
#include "select_folder_dialog.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <map>

#include "profile.h"
#include "qt_text.h"
#include "saved_names.h"
#include "save_texts.h"
#include "translate.h"

namespace nalo {

namespace {

constexpr int kPathRole = Qt::UserRole;
// True once the record's children have had their own subfolders listed. False says nothing about
// the record's own children, which may be there already.
constexpr int kLoadedRole = Qt::UserRole + 1;

std::string PathOf(const QTreeWidgetItem* item) { return Local8Bit(item->data(0, kPathRole).toString()); }

// For /home/a this gives a. Without a slash rfind gives npos, and npos + 1 wraps to 0, so the
// whole text is returned.
std::string NameIn(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The search of the drive list: depth first, each record before its children.
QTreeWidgetItem* FindRecord(QTreeWidget* tree, const std::function<bool(const std::string&)>& matches) {
    std::vector<QTreeWidgetItem*> stack;
    // Pushed last to first, so that the stack hands the records back in the tree's order. When two
    // records have the same path, the first in that order is found.
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) stack.push_back(tree->topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (matches(PathOf(item))) return item;
        for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
    }
    return nullptr;
}

}  // namespace

SelectFolderDialog::SelectFolderDialog(QWidget* owner, const std::string& startFolder,
                                       const std::vector<MountedFileSystem>* fileSystems, std::optional<QString> profile)
    : QDialog(owner), folder_(startFolder), profile_(std::move(profile)) {
    buildLayout();
    connect(tree_, &QTreeWidget::itemExpanded, this, &SelectFolderDialog::LoadNextLevel);
    connect(tree_, &QTreeWidget::currentItemChanged, this, &SelectFolderDialog::cursorMoved);
    connect(path_, &QLineEdit::textChanged, this, [this] { ok_->setEnabled(tree_->currentItem() || !path_->text().isEmpty()); });
    connect(ok_, &QPushButton::clicked, this, &SelectFolderDialog::okCommand);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(create_, &QPushButton::clicked, this, &SelectFolderDialog::createCommand);

    // The conditional yields a temporary vector in both cases, which the range-for keeps alive for
    // the whole loop.
    for (const MountedFileSystem& fileSystem : fileSystems ? *fileSystems : RealFileSystems()) AddDrive(fileSystem);
    // Sets the buttons for a tree without a cursor: if SelectPath finds no record, no cursor
    // change comes to do it.
    cursorMoved();
    std::string start = startFolder;
    if (start.empty() && profile_) start = QueryProfileString(*profile_, kProfileApp, kLastDestinationKey).value_or("");
    SelectPath(start);
}

void SelectFolderDialog::buildLayout() {
    setObjectName(QStringLiteral("SelectFolderDialog"));
    setWindowTitle(QStringLiteral("SFD_SELECT_FOLDER"));
    auto* pathLabel = new QLabel(QStringLiteral("SFD_PATH"), this);
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("item%1").arg(kPath));
    pathLabel->setBuddy(path_);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("item%1").arg(kTree));
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setRootIsDecorated(true);
    tree_->setMinimumSize(420, 320);
    // Deep or long folder names scroll sideways instead of being cut.
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The single column is also the last one, and stretching it would override the width its
    // contents ask for.
    tree_->header()->setStretchLastSection(false);
    ok_ = new QPushButton(QStringLiteral("SFD_OK"), this);
    cancel_ = new QPushButton(QStringLiteral("SFD_CANCEL"), this);
    create_ = new QPushButton(QStringLiteral("SFD_CREATE_FOLDER"), this);
    create_->setObjectName(QStringLiteral("item%1").arg(kCreate));
    ok_->setDefault(true);
    recreateFolders_ = new QCheckBox(QStringLiteral("SFD_RECREATE_FOLDERS"), this);
    recreateFolders_->setObjectName(QStringLiteral("item%1").arg(kRecreateFolders));
    // Stays hidden unless offerRecreateFolders shows it, and recreateFolders() gives false while
    // it is hidden.
    recreateFolders_->hide();

    auto* layout = new QVBoxLayout(this);
    auto* typed = new QHBoxLayout;
    typed->addWidget(pathLabel);
    typed->addWidget(path_, 1);
    layout->addLayout(typed);
    layout->addWidget(tree_);
    layout->addWidget(recreateFolders_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(create_);
    layout->addLayout(buttons);
    // Runs last, when all the labels and buttons whose texts it is to translate exist.
    TranslateDialog(this);
}

QTreeWidgetItem* SelectFolderDialog::addFolder(QTreeWidgetItem* parent, const std::string& path,
                                               const std::string& name) {
    static const QFileIconProvider icons;
    auto* item = new QTreeWidgetItem(parent, QStringList(Local8Bit(name)));
    item->setData(0, kPathRole, Local8Bit(path));
    item->setData(0, kLoadedRole, false);
    item->setIcon(0, icons.icon(QFileIconProvider::Folder));
    return item;
}

void SelectFolderDialog::AddDrive(const MountedFileSystem& fileSystem) {
    // Read once for the life of the program: labels that change later are not seen by dialogs
    // opened afterwards.
    static const std::map<std::string, std::string> labels = DeviceLabels();
    std::error_code error;
    // The device may be a symbolic link, so its resolved path is looked up. On failure this
    // overload gives an empty path instead of throwing.
    std::string device = std::filesystem::weakly_canonical(fileSystem.device, error).string();
    auto label = labels.find(device);
    auto* record = new QTreeWidgetItem(
        tree_, QStringList(Local8Bit(DriveDescription(fileSystem, label != labels.end() ? label->second : ""))));
    record->setData(0, kPathRole, Local8Bit(fileSystem.mountPoint));
    record->setData(0, kLoadedRole, false);
    record->setIcon(0, style()->standardIcon(fileSystem.remote ? QStyle::SP_DriveNetIcon : QStyle::SP_DriveHDIcon));
    ListSubfolders(record);
}

// Appends without looking for records already there, so it must run once per record, or after the
// old children were taken out. The loaded mark of the parent guards against a second run.
void SelectFolderDialog::ListSubfolders(QTreeWidgetItem* record) {
    std::string path = PathOf(record);
    for (const std::string& name : Subfolders(path)) addFolder(record, JoinPath(path, name), name);
}

// Runs when a record is expanded. Its children are in the tree by then; this lists their
// subfolders, so that each child with folders below it can be expanded in turn.
void SelectFolderDialog::LoadNextLevel(QTreeWidgetItem* record) {
    if (record->data(0, kLoadedRole).toBool()) return;
    record->setData(0, kLoadedRole, true);
    for (int i = 0; i < record->childCount(); ++i) ListSubfolders(record->child(i));
}

// Gives the record of a path, or null when there is none and none can be added. A record can be
// added only below `parent`, so the first prefix of a path must already be in the tree.
QTreeWidgetItem* SelectFolderDialog::findOrReveal(const std::string& prefix, QTreeWidgetItem* parent) {
    // The exact name first; a folder that differs only in case when there is none.
    QTreeWidgetItem* found = FindRecord(tree_, [&](const std::string& p) { return p == prefix; });
    if (!found) found = FindRecord(tree_, [&](const std::string& p) { return SameButForCase(p, prefix); });
    if (found || parent == nullptr || !IsFolder(prefix)) return found;
    // A hidden folder is not listed, but one on the way to the chosen path is shown.
    QTreeWidgetItem* revealed = addFolder(parent, prefix, NameIn(prefix));
    // The parent was expanded before, so its LoadNextLevel will not run again to list the
    // subfolders of this late child.
    ListSubfolders(revealed);
    return revealed;
}

// Walks down the prefixes and stops at the first one without a record, so the cursor lands on the
// deepest folder found. With the prefixes /, /home and /home/a, the first two are expanded and the
// third gets the cursor. When not even the first is found, the cursor stays where it was.
void SelectFolderDialog::SelectPath(const std::string& path) {
    std::vector<std::string> prefixes = PathPrefixes(path);
    QTreeWidgetItem* last = nullptr;
    for (std::size_t k = 0; k < prefixes.size(); ++k) {
        QTreeWidgetItem* found = findOrReveal(prefixes[k], last);
        if (!found) break;
        last = found;
        // Expanding lists the level below the next prefix, which the later rounds of the loop
        // search. The target itself is left as it is.
        if (k + 1 < prefixes.size()) found->setExpanded(true);
    }
    if (!last) return;
    tree_->setCurrentItem(last);
    last->setSelected(true);
    tree_->scrollToItem(last, QAbstractItemView::PositionAtCenter);  // with its neighbours in view
}

QTreeWidgetItem* SelectFolderDialog::TakeCursoredFolder() {
    QTreeWidgetItem* record = tree_->currentItem();
    if (record) folder_ = PathOf(record);
    return record;
}

// Works on a copy of the typed text, because SelectPath moves the cursor and cursorMoved then
// overwrites the field, possibly with an ancestor or a name in other case.
bool SelectFolderDialog::takeTypedFolder() {
    const std::string typed = ExpandFolderPath(Local8Bit(path_->text()));
    if (typed.empty() || !IsFolder(typed)) {
        warn(SaveText("SFD_NO_SUCH_FOLDER"));
        return false;
    }
    SelectPath(typed);
    folder_ = typed;
    // setText also clears the field's modified mark. SelectPath does not see to that when the
    // cursor was on this folder already.
    path_->setText(Local8Bit(typed));
    return true;
}

void SelectFolderDialog::okCommand() {
    // The field counts as modified only after the user's own edits, since setText clears the mark.
    // A path typed after the last cursor move therefore wins; otherwise the cursored folder is
    // taken.
    if (path_->isModified() ? !takeTypedFolder() : !TakeCursoredFolder()) return;
    if (profile_) WriteProfileString(*profile_, kProfileApp, kLastDestinationKey, folder_);
    accept();
}

bool SelectFolderDialog::CreateFolder(const std::string& name) {
    QTreeWidgetItem* parent = TakeCursoredFolder();
    if (!parent || name.empty()) return false;
    std::string path = JoinPath(folder_, name);
    // A slash is refused before mkdir runs, as the name must be one folder directly below the
    // parent. A name already taken makes mkdir fail and ends in the same message.
    if (name.find('/') != std::string::npos || mkdir(path.c_str(), 0755) != 0) {
        warn(SaveText("MM_CANT_CREATE_FOLDER"));
        return false;
    }
    // Only the parent's subtree is read again.
    bool expanded = parent->isExpanded();
    // takeChildren only detaches the records, so they are deleted here. Pointers to records below
    // the parent are invalid from now on; the parent itself stays.
    qDeleteAll(parent->takeChildren());
    parent->setData(0, kLoadedRole, false);
    ListSubfolders(parent);
    // Called directly, because a parent that is already expanded sends no itemExpanded. The mark
    // must be cleared first, or this would return at once.
    LoadNextLevel(parent);
    parent->setExpanded(expanded);
    folder_ = path;
    // Also brings in a new folder that the listing leaves out, such as one with a leading dot:
    // findOrReveal adds its record.
    SelectPath(path);
    return true;
}

void SelectFolderDialog::createCommand() {
    // The new folder goes below the cursored record, so a typed path must move the cursor first.
    if (path_->isModified() && !takeTypedFolder()) return;
    QTreeWidgetItem* parent = TakeCursoredFolder();
    if (!parent) return;
    std::string name;
    if (askName_) {
        name = askName_(folder_);
    } else {
        NewFolderDialog ask(this, folder_);
        if (ask.exec() != QDialog::Accepted) return;
        name = ask.name();
    }
    if (!name.empty()) CreateFolder(name);
}

void SelectFolderDialog::cursorMoved() {
    QTreeWidgetItem* current = tree_->currentItem();
    if (current) {
        path_->setText(current->data(0, kPathRole).toString());
        // The path shown is the cursor's: a path typed next takes its place, not its end.
        path_->selectAll();
    }
    ok_->setEnabled(current != nullptr || !path_->text().isEmpty());
    create_->setEnabled(current != nullptr);
}

void SelectFolderDialog::warn(const QString& text) {
    if (warn_) warn_(text);
    else QMessageBox::warning(this, QString(), text);
}

void SelectFolderDialog::offerRecreateFolders() {
    recreateFolders_->setChecked(false);
    recreateFolders_->show();
}

// isHidden tells whether the box itself was hidden, not whether it is on screen. isVisible would
// be false once the dialog has closed, which is when SelectFolder asks.
bool SelectFolderDialog::recreateFolders() const { return !recreateFolders_->isHidden() && recreateFolders_->isChecked(); }

bool SelectFolder(QWidget* owner, std::string& folder, bool* recreateFolders) {
    // QString() makes a profile that is present but empty, so the choice is remembered;
    // std::nullopt would turn that off. After Cancel both of the caller's variables keep their
    // values.
    SelectFolderDialog dialog(owner, folder, nullptr, QString());
    if (recreateFolders != nullptr) dialog.offerRecreateFolders();
    if (dialog.exec() != QDialog::Accepted) return false;
    folder = dialog.folder();
    if (recreateFolders != nullptr) *recreateFolders = dialog.recreateFolders();
    return true;
}

}  // namespace nalo
