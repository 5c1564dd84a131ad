#include "select_folder_dialog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QDialogButtonBox>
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
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "copy_plan.h"
#include "qt_text.h"
#include "save_texts.h"
#include "translate.h"

namespace nalo {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kLoadedRole = Qt::UserRole + 1;
constexpr int kNameLimit = 255;

const std::set<std::string> kRemoteTypes = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs"};

// /proc/self/mounts writes space, tab, newline and backslash as octal escapes.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string PathOf(const QTreeWidgetItem* item) { return Local8Bit(item->data(0, kPathRole).toString()); }

// Labels of the block devices, from /dev/disk/by-label (names escaped as udev does).
std::map<std::string, std::string> DeviceLabels() {
    std::map<std::string, std::string> labels;
    std::error_code error;
    for (const auto& link : std::filesystem::directory_iterator("/dev/disk/by-label", error)) {
        std::string name = link.path().filename().string(), label;
        for (std::size_t i = 0; i < name.size(); ++i) {
            unsigned value = 0;
            if (name.compare(i, 2, "\\x") == 0 && std::sscanf(name.c_str() + i + 2, "%2x", &value) == 1) {
                label += static_cast<char>(value);
                i += 3;
            } else {
                label += name[i];
            }
        }
        std::filesystem::path target = std::filesystem::canonical(link.path(), error);
        if (!error) labels[target.string()] = label;
    }
    return labels;
}

// The search of the drive list: depth first, each record before its children.
QTreeWidgetItem* FindRecord(QTreeWidget* tree, const std::function<bool(const std::string&)>& matches) {
    std::vector<QTreeWidgetItem*> stack;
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

std::vector<MountedFileSystem> RealFileSystems(const std::string& mountsText) {
    std::vector<MountedFileSystem> found;
    std::set<std::string> seen;
    std::istringstream lines(mountsText);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) continue;
        device = Unescape(device);
        mountPoint = Unescape(mountPoint);
        bool remote = kRemoteTypes.count(type) != 0;
        if (!remote && device.empty()) continue;
        if (!remote && device[0] != '/') continue;  // proc, sysfs, tmpfs, cgroup and the like
        struct stat status {};
        if (stat(mountPoint.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;  // a file bound over
        if (!seen.insert(mountPoint).second) continue;
        found.push_back({mountPoint, device, type, remote});
    }
    std::stable_partition(found.begin(), found.end(), [](const MountedFileSystem& f) { return f.mountPoint == "/"; });
    return found;
}

std::vector<MountedFileSystem> RealFileSystems() {
    std::ifstream in("/proc/self/mounts");
    std::string text(std::istreambuf_iterator<char>(in), {});
    return RealFileSystems(text);
}

std::string DriveDescription(const MountedFileSystem& fileSystem, const std::string& label) {
    std::string type = fileSystem.type;
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char text[PATH_MAX + 64];
    std::snprintf(text, sizeof text, "%-3s %-8s ", fileSystem.mountPoint.c_str(), type.c_str());
    std::string description = text;
    while (!description.empty() && description.back() == ' ') description.pop_back();
    if (!label.empty()) description += " (" + label + ")";
    return description;
}

std::vector<std::string> PathPrefixes(const std::string& path) {
    std::vector<std::string> prefixes;
    if (path.empty() || path[0] != '/') return prefixes;
    prefixes.push_back("/");
    std::string prefix;
    std::istringstream parts(path.substr(1));
    for (std::string part; std::getline(parts, part, '/');) {
        if (part.empty()) break;
        prefix += "/" + part;
        prefixes.push_back(prefix);
    }
    return prefixes;
}

std::vector<std::string> Subfolders(const std::string& path) {
    std::vector<std::string> names;
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) return names;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat status {};
        if (lstat(JoinPath(path, name).c_str(), &status) == 0 && S_ISDIR(status.st_mode)) names.push_back(name);
    }
    closedir(directory);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string la = Lower(a), lb = Lower(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}

SelectFolderDialog::SelectFolderDialog(QWidget* owner, const std::string& startFolder,
                                       const std::vector<MountedFileSystem>* fileSystems)
    : QDialog(owner), folder_(startFolder) {
    setObjectName(QStringLiteral("SelectFolderDialog"));
    setWindowTitle(QStringLiteral("SFD_SELECT_FOLDER"));
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("item%1").arg(kTree));
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setRootIsDecorated(true);
    tree_->setMinimumSize(420, 320);
    // Deep or long folder names scroll sideways instead of being cut.
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree_->header()->setStretchLastSection(false);
    ok_ = new QPushButton(QStringLiteral("SFD_OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("SFD_CANCEL"), this);
    create_ = new QPushButton(QStringLiteral("SFD_CREATE_FOLDER"), this);
    create_->setObjectName(QStringLiteral("item%1").arg(kCreate));
    ok_->setDefault(true);
    recreateFolders_ = new QCheckBox(QStringLiteral("SFD_RECREATE_FOLDERS"), this);
    recreateFolders_->setObjectName(QStringLiteral("item%1").arg(kRecreateFolders));
    recreateFolders_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addWidget(recreateFolders_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(create_);
    layout->addLayout(buttons);
    TranslateDialog(this);

    connect(tree_, &QTreeWidget::itemExpanded, this, &SelectFolderDialog::LoadNextLevel);
    connect(tree_, &QTreeWidget::currentItemChanged, this, &SelectFolderDialog::updateButtons);
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (TakeCursoredFolder()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(create_, &QPushButton::clicked, this, &SelectFolderDialog::createCommand);

    for (const MountedFileSystem& fileSystem : fileSystems ? *fileSystems : RealFileSystems()) AddDrive(fileSystem);
    updateButtons();
    SelectPath(startFolder);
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
    static const std::map<std::string, std::string> labels = DeviceLabels();
    std::error_code error;
    std::string device = std::filesystem::weakly_canonical(fileSystem.device, error).string();
    auto label = labels.find(device);
    auto* record = new QTreeWidgetItem(
        tree_, QStringList(Local8Bit(DriveDescription(fileSystem, label != labels.end() ? label->second : ""))));
    record->setData(0, kPathRole, Local8Bit(fileSystem.mountPoint));
    record->setData(0, kLoadedRole, false);
    record->setIcon(0, style()->standardIcon(fileSystem.remote ? QStyle::SP_DriveNetIcon : QStyle::SP_DriveHDIcon));
    ListSubfolders(record);
}

void SelectFolderDialog::ListSubfolders(QTreeWidgetItem* record) {
    std::string path = PathOf(record);
    for (const std::string& name : Subfolders(path)) addFolder(record, JoinPath(path, name), name);
}

void SelectFolderDialog::LoadNextLevel(QTreeWidgetItem* record) {
    if (record->data(0, kLoadedRole).toBool()) return;
    record->setData(0, kLoadedRole, true);
    for (int i = 0; i < record->childCount(); ++i) ListSubfolders(record->child(i));
}

void SelectFolderDialog::SelectPath(const std::string& path) {
    std::vector<std::string> prefixes = PathPrefixes(path);
    QTreeWidgetItem* last = nullptr;
    for (std::size_t k = 0; k < prefixes.size(); ++k) {
        const std::string& prefix = prefixes[k];
        // The exact name first; a folder that differs only in case when there is none.
        QTreeWidgetItem* found = FindRecord(tree_, [&](const std::string& p) { return p == prefix; });
        if (!found) found = FindRecord(tree_, [&](const std::string& p) { return Lower(p) == Lower(prefix); });
        if (!found) break;
        last = found;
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

bool SelectFolderDialog::CreateFolder(const std::string& name) {
    QTreeWidgetItem* parent = TakeCursoredFolder();
    if (!parent || name.empty()) return false;
    std::string path = JoinPath(folder_, name);
    if (name.find('/') != std::string::npos || mkdir(path.c_str(), 0755) != 0) {
        QString text = SaveText("MM_CANT_CREATE_FOLDER");
        if (warn_) warn_(text);
        else QMessageBox::warning(this, QString(), text);
        return false;
    }
    // Only the parent's subtree is read again.
    bool expanded = parent->isExpanded();
    qDeleteAll(parent->takeChildren());
    parent->setData(0, kLoadedRole, false);
    ListSubfolders(parent);
    LoadNextLevel(parent);
    parent->setExpanded(expanded);
    folder_ = path;
    SelectPath(path);
    return true;
}

void SelectFolderDialog::createCommand() {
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

void SelectFolderDialog::updateButtons() {
    bool any = tree_->currentItem() != nullptr;
    ok_->setEnabled(any);
    create_->setEnabled(any);
}

NewFolderDialog::NewFolderDialog(QWidget* owner, const std::string& currentFolder) : QDialog(owner) {
    setObjectName(QStringLiteral("NewFolderDialog"));
    setWindowTitle(QStringLiteral("NFD_CREATE_NEW_FOLDER"));
    auto* pathLabel = new QLabel(QStringLiteral("NFD_CURRENT_PATH"), this);
    auto* path = new QLabel(QString(), this);
    path->setObjectName(QStringLiteral("item%1").arg(kCurrentPath));
    auto* nameLabel = new QLabel(QStringLiteral("NFD_NEW_FOLDER"), this);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("item%1").arg(kName));
    name_->setMaxLength(kNameLimit);
    name_->setMinimumWidth(320);
    auto* ok = new QPushButton(QStringLiteral("NFD_OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("NFD_CANCEL"), this);
    ok->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    auto* current = new QHBoxLayout;
    current->addWidget(pathLabel);
    current->addWidget(path, 1);
    layout->addLayout(current);
    layout->addWidget(nameLabel);
    layout->addWidget(name_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    TranslateDialog(this);
    path->setText(Local8Bit(currentFolder));  // after the translation: a path is no key
    connect(ok, &QPushButton::clicked, this, [this] { name().empty() ? reject() : accept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string NewFolderDialog::name() const { return Local8Bit(name_->text()); }

void SelectFolderDialog::offerRecreateFolders() {
    recreateFolders_->setChecked(false);
    recreateFolders_->show();
}

bool SelectFolderDialog::recreateFolders() const { return !recreateFolders_->isHidden() && recreateFolders_->isChecked(); }

bool SelectFolder(QWidget* owner, std::string& folder, bool* recreateFolders) {
    SelectFolderDialog dialog(owner, folder);
    if (recreateFolders != nullptr) dialog.offerRecreateFolders();
    if (dialog.exec() != QDialog::Accepted) return false;
    folder = dialog.folder();
    if (recreateFolders != nullptr) *recreateFolders = dialog.recreateFolders();
    return true;
}

}  // namespace nalo
