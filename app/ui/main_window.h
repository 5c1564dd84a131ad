// The main window: menu bar, toolbar above the deleted-file list, the status bar. Its
// commands' actions are connected by ConnectCommands.
#pragma once

#include <QMainWindow>
#include "file_list.h"

namespace nalo {

class CommandTable;
class IconSet;
class NaloStatusBar;
class NaloToolbar;
class RecentVolumes;

// The window's first place: as wide as the list's columns need where the screen has the
// room, never wider than the screen's free area, and inside it.
QRect DefaultPlacement(int neededWidth, const QRect& available);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const IconSet& icons, QWidget* parent = nullptr);
    ~MainWindow() override;

    FileList& fileList() { return *fileList_; }
    CommandTable& commands() { return *commands_; }
    NaloToolbar* toolbar() const { return toolbar_; }
    RecentVolumes& recentVolumes() { return *recent_; }
    QMenu* recentMenu() const { return recentMenu_; }
    QString statusText() const;

    // The stored position and the list's colours and font, or the default place.
    void restorePlacement();

signals:
    // The window closes: what belongs to it closes and keeps its settings now, which
    // reach the profile together with the window's own.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();

    CommandTable* commands_ = nullptr;
    FileList* fileList_ = nullptr;
    NaloToolbar* toolbar_ = nullptr;
    NaloStatusBar* status_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    RecentVolumes* recent_ = nullptr;
};

}  // namespace nalo
