/*
 * Takes the window program from its arguments to its exit code. What needs no display comes first:
 * the line is parsed, help and version are answered and the volume is checked, each with an early
 * return. The application, icons, window and viewers are then locals made in that order, so they
 * are destroyed in reverse once the event loop ends. A file to view or a screenshot adds one step
 * that waits until the list is filled.
 */
#include "nalo_app.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>

#include "command_connections.h"
#include "command_line.h"
#include "file_list.h"
#include "icon_set.h"
#include "main_window.h"
#include "path_volume.h"
#include "qt_text.h"
#include "qt_translations.h"
#include "services.h"
#include "tessel.h"
#include "viewer_commands.h"

namespace nalo {

namespace {

// Time for the window and viewers to be painted before the picture is taken; the wait is fixed and
// does not check that painting is done.
constexpr int kSettleMs = 300;

// Once the list is filled: the file to view shown in the viewers, then the window as the
// screen shows it (and the viewers beside it).
void WhenListFilled(MainWindow& window, ViewerCommands& viewers, const std::string& view, const QString& path) {
    // The texts are copied because this may run long after WhenListFilled has returned. The window
    // and the viewers are held by reference and must outlive the event loop, as the locals of
    // RunNalo do.
    auto ready = [&window, &viewers, view, path] {
        if (!view.empty()) viewers.ShowInViewers(view);
        if (path.isEmpty()) return;
        QTimer::singleShot(kSettleMs, &window, [&window, &viewers, path] {
            QScreen* screen = window.screen();
            QRect frame = window.frameGeometry();
            QPixmap picture = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
            // Where the screen may not be read, as under Wayland, the picture can come back empty.
            // The window then draws itself, without its frame.
            if (picture.isNull() || picture.width() <= 1) picture = window.grab();
            // The viewers' pictures are written only after the window's own was saved; a failure
            // of either gives exit code 1.
            int code = picture.save(path, "PNG") && viewers.SaveViewerPictures(path) ? 0 : 1;
            if (code != 0) std::fprintf(stderr, "nalo: cannot write %s\n", path.toLocal8Bit().constData());
            QCoreApplication::exit(code);
        });
    };
    FileList& list = window.fileList();
    // A single-shot connection keeps a later scan from running the step again. A list that is
    // already idle would send no signal, so the last branch calls it directly.
    if (list.scanning()) QObject::connect(&list, &FileList::scanEnded, &window, ready, Qt::SingleShotConnection);
    else if (list.readingFolders())
        QObject::connect(&list, &FileList::folderReadsEnded, &window, ready, Qt::SingleShotConnection);
    else ready();
}

}  // namespace

int RunNalo(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // --help and --version are answered, and the line checked, before a display is needed.
    CommandLine line = ParseCommandLine(arguments);
    if (!line.error.empty()) {
        std::fprintf(stderr, "nalo: %s\n%s", line.error.c_str(), UsageText().c_str());
        return kExitUsage;
    }
    if (line.help || line.version) {
        std::fputs(line.help ? UsageText().c_str() : VersionText().c_str(), stdout);
        return kExitSuccess;
    }
    std::optional<VolumeChoice> choice;
    if (!line.volume.empty()) {
        PartitionEntry entry;
        tessel::PathVolumeResult chosen = tessel::ChoosePathVolume(line.volume, line.partition, entry);
        if (chosen.code != 0) {
            // With wholeDisk set, the message is printed without an added line break and counts as
            // wrong usage; otherwise it is a failure.
            std::fprintf(stderr, "nalo: %s%s", chosen.message.c_str(), chosen.wholeDisk ? "" : "\n");
            return chosen.wholeDisk ? kExitUsage : kExitFailure;
        }
        choice = VolumeChoice{line.volume, std::nullopt, line.recovery, line.deep};
        if (line.partition) choice->partition = entry;
    }
    // Qt would end with a bare abort; say what is missing instead.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM") &&
        !line.hasPlatformOption) {
        std::fputs("nalo: no display to open the window on (DISPLAY is not set). Run nalo in a desktop session;\n"
                   "on a console, salvonix restores deleted files of a JFS volume.\n",
                   stderr);
        return kExitFailure;
    }
    // QApplication keeps a reference to argc and removes the options it knows from argv, so the
    // arguments were copied before this point.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nalo"));
    QApplication::setOrganizationName(QStringLiteral("Nalo"));
    // Languages, national formats, and the log that takes the readers' diagnostic lines.
    InitializeServices();
    InstallQtTranslations(application, std::getenv("LANG"));
    IconSet icons;
    MainWindow window(icons);
    ViewerCommands viewers(window);
    ConnectCommands(window, viewers);
    window.restorePlacement();
    if (choice) window.fileList().OpenVolume(*choice);
    // Has to follow OpenVolume: WhenListFilled looks at the list's present state and would
    // otherwise find it idle and act before anything was read.
    if (!line.screenshot.empty() || !line.view.empty())
        WhenListFilled(window, viewers, line.view, Local8Bit(line.screenshot));
    return QApplication::exec();
}

}  // namespace nalo
