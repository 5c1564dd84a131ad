// The select folder dialog (400): a tree of the mounted file systems and their folders,
// read one level ahead as it is expanded, in which a new folder can be created
// (dialog 450), and a field to type or paste a folder's path into.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "destination_folders.h"
#include "new_folder_dialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace nalo {

// The profile key of the folder the last save went to (application "Nalo").
inline constexpr const char* kLastDestinationKey = "LastDestination";

class SelectFolderDialog : public QDialog {
    Q_OBJECT
public:
    enum Item { kTree = 401, kCreate = 402, kRecreateFolders = 403, kPath = 404 };

    // `fileSystems` replaces the mounted ones (for tests). With `profile` (empty: the
    // user profile) the dialog remembers the folder chosen with OK there, and starts at
    // the one remembered when `startFolder` is empty.
    SelectFolderDialog(QWidget* owner, const std::string& startFolder,
                       const std::vector<MountedFileSystem>* fileSystems = nullptr,
                       std::optional<QString> profile = std::nullopt);

    // The chosen or new folder (no trailing slash but for "/").
    const std::string& folder() const { return folder_; }
    QTreeWidget* tree() const { return tree_; }
    QLineEdit* pathField() const { return path_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* createButton() const { return create_; }
    // A save of several files whose folders are known offers to recreate them under the
    // chosen folder; the check box is shown then and starts unchecked.
    void offerRecreateFolders();
    bool recreateFolders() const;
    QCheckBox* recreateFoldersBox() const { return recreateFolders_; }

    // Selects the folder of `path` in the tree, expanding its way there; a hidden folder
    // (a leading dot) on the way is shown for it.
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
    void buildLayout();
    void AddDrive(const MountedFileSystem& fileSystem);
    void ListSubfolders(QTreeWidgetItem* record);
    void LoadNextLevel(QTreeWidgetItem* record);
    QTreeWidgetItem* addFolder(QTreeWidgetItem* parent, const std::string& path, const std::string& name);
    QTreeWidgetItem* findOrReveal(const std::string& prefix, QTreeWidgetItem* parent);
    void createCommand();
    void okCommand();
    // The folder the path field names: false (after the message box) when it names none.
    bool takeTypedFolder();
    void cursorMoved();
    void warn(const QString& text);

    QTreeWidget* tree_ = nullptr;
    QLineEdit* path_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* create_ = nullptr;
    QCheckBox* recreateFolders_ = nullptr;
    std::string folder_;
    std::optional<QString> profile_;
    std::function<void(const QString&)> warn_;
    std::function<std::string(const std::string&)> askName_;
};

// Runs dialog 400 from `folder` (empty: the folder the last save went to, remembered in
// the user profile); true and the chosen folder in `folder` when the user pressed OK.
// With `recreateFolders` the dialog offers the option and gives its state there.
bool SelectFolder(QWidget* owner, std::string& folder, bool* recreateFolders = nullptr);

}  // namespace nalo
