// The main window: menu bar, toolbar, the deleted-file list and the status bar; every
// command arrives at DispatchCommand by its id.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <optional>

#include "file_list.h"

class QLabel;
class QMenu;
class QToolBar;

namespace nalo {

class CommandTable;
class IconSet;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const IconSet& icons, QWidget* parent = nullptr);
    ~MainWindow() override;

    FileList& fileList() { return *fileList_; }
    CommandTable& commands() { return *commands_; }
    QToolBar* toolbar() const { return toolbar_; }
    QString statusText() const;

    void DispatchCommand(int id);
    // Puts the window where the profile says, or at the default place and size.
    void restorePlacement();

    // Commands carried out by dialogs of their own; an id without one does nothing.
    void setCommandHandler(int id, std::function<void()> handler) { handlers_[id] = std::move(handler); }
    // The volume chosen for command 101 (the drive selection), or nothing.
    void setVolumeChooser(std::function<std::optional<VolumeChoice>()> chooser) { chooseVolume_ = std::move(chooser); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    std::optional<VolumeChoice> chooseImageFile();
    void savePlacement();

    CommandTable* commands_ = nullptr;
    FileList* fileList_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QLabel* status_ = nullptr;
    std::map<int, std::function<void()>> handlers_;
    std::function<std::optional<VolumeChoice>()> chooseVolume_;
};

}  // namespace nalo
