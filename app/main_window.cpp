/*
 * Builds the window around one CommandTable, whose actions the menus and the toolbar share, and
 * routes what they trigger. A command comes through the table's signal to DispatchCommand, which
 * tries the handlers set from outside first and then its own cases, most of which call the file
 * list. The list answers through a signal that fills the status bar and a callback that opens the
 * error box. The window's geometry is written to the profile on closing and read back by
 * restorePlacement.
 */
#include "main_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

#include "app_texts.h"
#include "command_table.h"
#include "error_box.h"
#include "icon_set.h"
#include "product.h"

namespace nalo {

namespace {

constexpr int kToolbarIconSize = 20;
// Room for all ten columns on a usual screen.
const QRect kDefaultPlacement(20, 100, 1100, 500);

// Made anew for each use: QSettings writes its pending changes when it is destroyed, so a value
// set on this temporary is stored at the end of the statement.
QSettings Profile() { return QSettings(QStringLiteral("Nalo"), QStringLiteral("Nalo")); }

}  // namespace

MainWindow::MainWindow(const IconSet& icons, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QLatin1String(kProductName));
    setWindowIcon(icons.icon(IconIndex::Application));
    commands_ = new CommandTable(icons, this);
    // Connected while fileList_ is still null. DispatchCommand uses the list unchecked, so no
    // command may be triggered before the constructor has made it.
    connect(commands_, &CommandTable::triggered, this, &MainWindow::DispatchCommand);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("er.nalodel.stb.cl"));
    status_->setContentsMargins(4, 0, 4, 0);
    statusBar()->addWidget(status_, 1);
    statusBar()->setSizeGripEnabled(true);
    // The toolbar and the menus take their actions from commands_, so the table has to exist by
    // now.
    buildToolbar();
    buildMenus();

    fileList_ = new FileList(*commands_, icons, this);
    fileList_->setErrorReporter([this](std::uint32_t code) { ShowErrorBox(this, code); });
    connect(fileList_, &FileList::statusTextChanged, status_, &QLabel::setText);
    setCentralWidget(fileList_->view());
    commands_->SetStopEnabled(false);
    fileList_->view()->setFocus();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(MenuText(Text("MENU_FILE")));
    file->addAction(commands_->action(kStartScanning));
    file->addAction(commands_->action(kStopScanning));
    file->addSeparator();
    for (int id : {kUndelete, kViewFile, kViewEa}) file->addAction(commands_->action(id));
    file->addSeparator();
    file->addAction(commands_->action(kExportList));
    file->addSeparator();
    file->addAction(commands_->action(kExit));

    QMenu* sort = bar->addMenu(MenuText(Text("MENU_SORT")));
    for (int id = kSortInode; id <= kSortEaSize; ++id) sort->addAction(commands_->action(id));

    QMenu* view = bar->addMenu(MenuText(Text("MENU_VIEW")));
    QMenu* columns = view->addMenu(MenuText(Text("MENU_VIEW_VISIBLE_COLUMNS")));
    for (int id = kFirstColumnSwitch; id <= kLastColumnSwitch; ++id) columns->addAction(commands_->action(id));
    view->addAction(commands_->action(kFilter));
    view->addAction(commands_->action(kHideUnrecoverable));

    QMenu* help = bar->addMenu(MenuText(Text("MENU_HELP")));
    help->addAction(commands_->action(kAbout));
    commands_->setModeMenus({sort->menuAction(), view->menuAction()});
}

void MainWindow::buildToolbar() {
    toolbar_ = addToolBar(QString());
    toolbar_->setObjectName(QStringLiteral("er.toolbar.class"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
    // The main window's own context menu would offer to hide the toolbar; this policy also keeps
    // the request from passing to the parent.
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->addAction(commands_->action(kStartScanning));
    toolbar_->addAction(commands_->action(kStopScanning));
    toolbar_->addSeparator();
    for (int id : {kUndelete, kViewFile, kViewEa}) toolbar_->addAction(commands_->action(id));
    toolbar_->addSeparator();
    toolbar_->addAction(commands_->action(kFilter));
}

QString MainWindow::statusText() const { return status_->text(); }

void MainWindow::DispatchCommand(int id) {
    // A handler set for a built-in id replaces the built-in action. An empty function stored there
    // is passed over, and the cases below still apply.
    if (auto handler = handlers_.find(id); handler != handlers_.end() && handler->second) {
        handler->second();
        return;
    }
    // Sort keys and column switches are recognized by range, the same ranges that buildMenus loops
    // over. Their ids must stay consecutive, and a new one has to lie between the first and the
    // last.
    if (id >= kSortInode && id <= kSortEaSize) return fileList_->SortBy(id);
    if (id >= kFirstColumnSwitch && id <= kLastColumnSwitch) return fileList_->ToggleColumn(id);
    switch (id) {
        case kStartScanning:
            // A chooser that is set takes the place of the file dialog. When it returns nothing,
            // the dialog does not follow and the list keeps what it shows.
            if (std::optional<VolumeChoice> choice = chooseVolume_ ? chooseVolume_() : chooseImageFile())
                fileList_->OpenVolume(*choice);
            break;
        case kStopScanning: fileList_->StopScan(); break;
        // Going through close() reaches closeEvent, so the placement is saved here as well.
        case kExit: close(); break;
        case kHideUnrecoverable: fileList_->ToggleHideUnrecoverable(); break;
        case kAbout:
            QMessageBox::about(this, QLatin1String(kProductName),
                               QStringLiteral("%1 %2\nFinds deleted files on JFS volumes and copies files out "
                                              "of JFS and NTFS volumes.")
                                   .arg(QLatin1String(kProductName), QLatin1String(kProductVersion)));
            break;
        default: break;
    }
}

// Until the drive selection arrives: a volume image or a device, for undelete mode.
std::optional<VolumeChoice> MainWindow::chooseImageFile() {
    // The menu text serves as the dialog's title, where the '&' that marks a shortcut key would
    // appear as a character.
    QString path = QFileDialog::getOpenFileName(this, MenuText(Text("MENU_START_SCANNING")).remove(QLatin1Char('&')));
    if (path.isEmpty()) return std::nullopt;
    // The path returns to the local 8-bit encoding for the file calls. The other values mean no
    // partition and undelete mode, not recovery.
    return VolumeChoice{path.toLocal8Bit().toStdString(), std::nullopt, false};
}

void MainWindow::restorePlacement() {
    QByteArray stored = Profile().value(QStringLiteral("FrameWinPos")).toByteArray();
    // restoreGeometry refuses data it cannot read, and the default placement is then used as on a
    // first start.
    if (!stored.isEmpty() && restoreGeometry(stored)) return;
    QRect placement = kDefaultPlacement;
    // Cuts the default to the screen: on one of 1024 by 768 with nothing reserved, the width
    // shrinks from 1100 to 1004 and the height stays 500.
    if (QScreen* screen = this->screen()) placement = placement.intersected(screen->availableGeometry());
    setGeometry(placement);
}

// The bytes are meant for restoreGeometry alone and also hold whether the window was maximized.
// The key must stay the one restorePlacement reads.
void MainWindow::savePlacement() { Profile().setValue(QStringLiteral("FrameWinPos"), saveGeometry()); }

void MainWindow::closeEvent(QCloseEvent* event) {
    savePlacement();
    event->accept();
}

}  // namespace nalo
