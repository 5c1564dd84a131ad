// The main window: menu bar, toolbar above the deleted-file list, the status bar; every
// command arrives at DispatchCommand by its id.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <optional>

#include "file_list.h"

namespace nalo {

class CommandTable;
class IconSet;
class NaloStatusBar;
class NaloToolbar;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const IconSet& icons, QWidget* parent = nullptr);
    ~MainWindow() override;

    FileList& fileList() { return *fileList_; }
    CommandTable& commands() { return *commands_; }
    NaloToolbar* toolbar() const { return toolbar_; }
    QString statusText() const;

    void DispatchCommand(int id);
    // The stored position and the list's colours and font, or the default place.
    void restorePlacement();

    // Commands carried out by dialogs of their own; an id without one does nothing.
    void setCommandHandler(int id, std::function<void()> handler) { handlers_[id] = std::move(handler); }
    // The volume chosen for command 101 (the drive selection), or nothing.
    void setVolumeChooser(std::function<std::optional<VolumeChoice>()> chooser) { chooseVolume_ = std::move(chooser); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    std::optional<VolumeChoice> chooseImageFile();

    CommandTable* commands_ = nullptr;
    FileList* fileList_ = nullptr;
    NaloToolbar* toolbar_ = nullptr;
    NaloStatusBar* status_ = nullptr;
    std::map<int, std::function<void()>> handlers_;
    std::function<std::optional<VolumeChoice>()> chooseVolume_;
};

}  // namespace nalo
