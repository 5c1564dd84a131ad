// The select folder dialog (400): a tree of the mounted file systems and their folders,
// read one level ahead as it is expanded, in which a new folder can be created
// (dialog 450).
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace nalo {

// A file system the tree offers at its top level.
struct MountedFileSystem {
    std::string mountPoint;
    std::string device;
    std::string type;  // as mount names it
    bool remote = false;
};

// The real file systems of a mounts table (/proc/self/mounts), "/" first, each mount
// point once; pseudo file systems are left out.
std::vector<MountedFileSystem> RealFileSystems(const std::string& mountsText);
std::vector<MountedFileSystem> RealFileSystems();
// "%-3s %-8s" of the mount point and the type, then " (label)" when there is one.
std::string DriveDescription(const MountedFileSystem& fileSystem, const std::string& label);
// The path's components for SelectPath: "/", then each folder name; empty components
// (a trailing or doubled slash) add nothing.
std::vector<std::string> PathPrefixes(const std::string& path);
// Folders directly inside `path`, sorted without regard to case; hidden ones (a leading
// dot) and links are left out.
std::vector<std::string> Subfolders(const std::string& path);

class SelectFolderDialog : public QDialog {
    Q_OBJECT
public:
    enum Item { kTree = 401, kCreate = 402, kRecreateFolders = 403 };

    // `fileSystems` replaces the mounted ones (for tests).
    SelectFolderDialog(QWidget* owner, const std::string& startFolder,
                       const std::vector<MountedFileSystem>* fileSystems = nullptr);

    // The chosen or new folder (no trailing slash but for "/").
    const std::string& folder() const { return folder_; }
    QTreeWidget* tree() const { return tree_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* createButton() const { return create_; }
    // A save of several files whose folders are known offers to recreate them under the
    // chosen folder; the check box is shown then and starts unchecked.
    void offerRecreateFolders();
    bool recreateFolders() const;
    QCheckBox* recreateFoldersBox() const { return recreateFolders_; }

    void SelectPath(const std::string& path);
    QTreeWidgetItem* TakeCursoredFolder();
    // Creates `name` below the cursored folder; what the create button does after dialog
    // 450. False (after the message box) when it cannot be created.
    bool CreateFolder(const std::string& name);

    // Replaces the message box of a folder that cannot be created (for tests).
    void setWarning(std::function<void(const QString&)> warning) { warn_ = std::move(warning); }
    // Replaces dialog 450 (for tests): gives the name, or an empty one for Cancel.
    void setNameAsker(std::function<std::string(const std::string&)> ask) { askName_ = std::move(ask); }

private:
    void AddDrive(const MountedFileSystem& fileSystem);
    void ListSubfolders(QTreeWidgetItem* record);
    void LoadNextLevel(QTreeWidgetItem* record);
    QTreeWidgetItem* addFolder(QTreeWidgetItem* parent, const std::string& path, const std::string& name);
    void createCommand();
    void updateButtons();

    QTreeWidget* tree_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* create_ = nullptr;
    QCheckBox* recreateFolders_ = nullptr;
    std::string folder_;
    std::function<void(const QString&)> warn_;
    std::function<std::string(const std::string&)> askName_;
};

// The new folder dialog (450): the current folder and an entry field for the name.
class NewFolderDialog : public QDialog {
    Q_OBJECT
public:
    enum Item { kCurrentPath = 451, kName = 452 };
    NewFolderDialog(QWidget* owner, const std::string& currentFolder);
    std::string name() const;
    QLineEdit* nameField() const { return name_; }

private:
    QLineEdit* name_ = nullptr;
};

// Runs dialog 400 from `folder` (empty: nothing selected); true and the chosen folder
// in `folder` when the user pressed OK. With `recreateFolders` the dialog offers the
// option and gives its state there.
bool SelectFolder(QWidget* owner, std::string& folder, bool* recreateFolders = nullptr);

}  // namespace nalo
