/*
 * Puts the main window together: commands first, then the toolbar and menus that show their
 * actions, then the file list that works with them. The list's signals feed the status bar and the
 * recent volumes. Placement is a separate step, taken from the profile or computed from the width
 * of the list's columns, and closing writes it back.
 */
#include "main_window.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

#include "command_table.h"
#include "controls.h"
#include "icon_set.h"
#include "product.h"
#include "recent_volumes.h"
#include "profile.h"
#include "qt_text.h"
#include "translate.h"

namespace nalo {

namespace {

// The list's client area: list first (below), the toolbar's pane fixed above it.
constexpr int kToolbarPaneHeight = 28;
const QPoint kDefaultPosition(20, 100);
constexpr int kDefaultHeight = 500;
// What the window adds around the list's columns: its frame and the list's scroll bar.
constexpr int kFrameRoom = 40;

}  // namespace

MainWindow::MainWindow(const IconSet& icons, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QLatin1String(kProductName));
    setWindowIcon(icons.icon(IconIndex::Application));
    // The toolbar, the menus and the list all take their actions from this table, so it has to
    // exist before them.
    commands_ = new CommandTable(this);

    status_ = new NaloStatusBar(this);
    setStatusBar(status_);
    auto* client = new NaloSplitter(this);
    toolbar_ = CreateMainToolbar(client, commands_->toolbarActions());
    // Must run before RecentVolumes is created below, which is given the submenu made here.
    buildMenus();

    fileList_ = new FileList(*commands_, icons, client);
    recent_ = new RecentVolumes(*recentMenu_, this);
    connect(fileList_, &FileList::volumeOpened, recent_, &RecentVolumes::add);
    fileList_->setErrorReporter([](std::uint32_t code) { ShowVolumeErrorBox(code); });
    connect(fileList_, &FileList::statusTextChanged, status_, &NaloStatusBar::SetText);
    commands_->SetStopEnabled(false);
    client->setPanes(fileList_->view(), toolbar_);
    client->setFixedPaneSize(kToolbarPaneHeight);
    setCentralWidget(client);
    SetErrorBoxOwner(this);
    fileList_->view()->setFocus();
}

// The list's threads end, and its volume closes, while the view they fill still stands.
MainWindow::~MainWindow() { delete fileList_; }

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("MENU_FILE"));
    file->addAction(commands_->action(kStartScanning));
    file->addAction(commands_->action(kStopScanning));
    file->addSeparator();
    for (int id : {kUndelete, kViewFile, kViewEa}) file->addAction(commands_->action(id));
    file->addSeparator();
    file->addAction(commands_->action(kExportList));
    file->addSeparator();
    recentMenu_ = file->addMenu(QStringLiteral("MENU_RECENT"));
    recentMenu_->setObjectName(QStringLiteral("recent"));
    file->addSeparator();
    file->addAction(commands_->action(kExit));

    QMenu* sort = bar->addMenu(QStringLiteral("MENU_SORT"));
    // Relies on the sort commands having consecutive ids; the column switches below are walked the
    // same way.
    for (int id = kSortInode; id <= kSortEaSize; ++id) sort->addAction(commands_->action(id));

    QMenu* view = bar->addMenu(QStringLiteral("MENU_VIEW"));
    QMenu* columns = view->addMenu(QStringLiteral("MENU_VIEW_VISIBLE_COLUMNS"));
    for (int id = kFirstColumnSwitch; id <= kLastColumnSwitch; ++id) columns->addAction(commands_->action(id));
    view->addAction(commands_->action(kFilter));
    view->addAction(commands_->action(kHideUnrecoverable));

    QMenu* help = bar->addMenu(QStringLiteral("MENU_HELP"));
    help->addAction(commands_->action(kAbout));
    // The menus were created with text keys as titles, so this runs once the whole bar is filled.
    TranslateMenu(bar);
    commands_->setModeMenus({sort->menuAction()});
}

QString MainWindow::statusText() const { return status_->text(); }

// Shrinks first, then moves. For a needed width of 900 on an 800 by 600 screen at 0, 0, the wanted
// 940 by 500 at 20, 100 becomes 800 by 500 at 0, 100. An empty screen area leaves the wanted
// placement as it is.
QRect DefaultPlacement(int neededWidth, const QRect& available) {
    QRect placement(kDefaultPosition, QSize(neededWidth + kFrameRoom, kDefaultHeight));
    if (available.isEmpty()) return placement;
    placement.setWidth(std::min(placement.width(), available.width()));
    placement.setHeight(std::min(placement.height(), available.height()));
    // QRect's right() is left + width - 1, hence the + 1. The size was limited above, so the upper
    // bound cannot fall below the lower one, which std::clamp requires.
    placement.moveLeft(std::clamp(placement.left(), available.left(), available.right() + 1 - placement.width()));
    placement.moveTop(std::clamp(placement.top(), available.top(), available.bottom() + 1 - placement.height()));
    return placement;
}

void MainWindow::restorePlacement() {
    // Comes before the placement, and so before the columns' width is asked for in the default
    // case.
    RestorePresParams(QString(), kProfileApp, kFilesWinFcKey, fileList_->view());
    if (RestoreWindowPos(QString(), kProfileApp, kFrameWinPosKey, this, true)) return;
    QScreen* screen = this->screen();
    setGeometry(DefaultPlacement(fileList_->columnsWidth(), screen ? screen->availableGeometry() : QRect()));
    show();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Lives to the end of the function, so the profile writes of directly connected closing()
    // slots and both saves below fall within it.
    ProfileBatch batch;
    emit closing();
    SaveWindowPos(QString(), kProfileApp, kFrameWinPosKey, this);
    SavePresParams(QString(), kProfileApp, kFilesWinFcKey, fileList_->view());
    event->accept();
}

}  // namespace nalo
