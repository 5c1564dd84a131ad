// The window under a slow disk: every sector read of the volume waits 300 ms (a
// delaying reader of the image, put in front of the volume's own), and a 5 ms timer
// probes the window's event loop for its longest gap while the user selects files with
// both viewers open and expands folders of the recovery tree. The reference in the same
// run: one read of 32 KiB made on the window's thread, as the viewers used to. Aim: no
// gap of the window's own actions over 100 ms.
// Usage: window_stalls UNDELETE-IMAGE RECOVERY-IMAGE [DELAY-MS]
//        (bench/run.sh passes the committed jfs-os2 and jfs-legacy volumes)
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_connections.h"
#include "command_table.h"
#include "delayed_reads.h"
#include "file_list.h"
#include "file_list_proxy.h"
#include "icon_set.h"
#include "job_thread.h"
#include "main_window.h"
#include "recovery_tree.h"
#include "services.h"
#include "tessel.h"
#include "viewer_commands.h"

using namespace nalo;

namespace {

constexpr int kFoldersExpanded = 8;

// The longest time the window's event loop went without running the probe's timer.
class StallProbe {
public:
    StallProbe() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        longest_ = 0;
        clock_.start();
        timer_.start();
    }
    qint64 stop() {
        tick();
        timer_.stop();
        return longest_;
    }

private:
    void tick() {
        longest_ = std::max(longest_, clock_.restart());
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// Runs the window's events for `milliseconds`.
void Spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

std::vector<QModelIndex> Rows(FileListProxy* proxy, const QModelIndex& parent, int most) {
    std::vector<QModelIndex> rows;
    for (int row = 0; row < proxy->rowCount(parent) && static_cast<int>(rows.size()) < most; ++row)
        rows.push_back(proxy->index(row, 0, parent));
    return rows;
}

qint64 SelectAndView(MainWindow& window, ViewerCommands& viewers, std::chrono::milliseconds delay, StallProbe& probe) {
    FileList& list = window.fileList();
    testing_support::DelayedReads slow(list.volume(), delay);
    probe.start();
    bool viewersOpen = false;
    for (const QModelIndex& row : Rows(list.proxy(), {}, 6)) {
        list.view()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (!viewersOpen) {
            window.commands().action(kViewFile)->trigger();
            window.commands().action(kViewEa)->trigger();
            viewersOpen = true;
        }
        Spin(100);  // the user moves on before the slow reads are done
    }
    viewers.reader().waitForIdle(600000);
    const qint64 longest = probe.stop();
    std::printf("  sector reads made: %llu\n", static_cast<unsigned long long>(slow.reads()));
    return longest;
}

// Folders of the tree, level by level from the root, each expanded in turn.
qint64 ExpandFolders(MainWindow& window, std::chrono::milliseconds delay, StallProbe& probe) {
    FileList& list = window.fileList();
    FileListProxy* proxy = list.proxy();
    // The tree reads its folders through a context of its own.
    auto* tree = list.findChild<RecoveryTree*>();
    if (tree == nullptr) return -1;
    tree->waitForReads();
    testing_support::DelayedReads slow(tree->readerVolume(), delay);
    probe.start();
    std::vector<QPersistentModelIndex> folders{proxy->index(0, 0)};
    int expanded = 0;
    for (std::size_t next = 0; next < folders.size() && expanded < kFoldersExpanded; ++next) {
        list.view()->expand(folders[next]);
        ++expanded;
        Spin(static_cast<int>(delay.count()) * 3);  // the folder's entries, read slowly, arrive meanwhile
        for (const QModelIndex& child : Rows(proxy, folders[next], 1000))
            if (const FileRecord* record = proxy->record(child); record && record->isDirectory()) folders.push_back(child);
    }
    const qint64 longest = probe.stop();
    std::printf("  folders expanded: %d, sector reads made: %llu\n", expanded,
                static_cast<unsigned long long>(slow.reads()));
    return longest;
}

qint64 ReadOnTheWindowThread(MainWindow& window, std::uint32_t inode, std::chrono::milliseconds delay,
                             StallProbe& probe) {
    testing_support::DelayedReads slow(window.fileList().volume(), delay);
    probe.start();
    QTimer::singleShot(10, [&] {
        std::vector<std::uint8_t> buffer(32768);
        std::uint32_t length = 32768;
        JFSRead(window.fileList().volume(), inode, 0, 0, buffer.data(), &length);
    });
    Spin(static_cast<int>(delay.count()) * 2);
    return probe.stop();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_stalls UNDELETE-IMAGE RECOVERY-IMAGE [DELAY-MS]\n");
        return 2;
    }
    const std::chrono::milliseconds delay(argc > 3 ? std::atoi(argv[3]) : 300);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InitializeServices();
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    IconSet icons;
    StallProbe probe;
    std::printf("window stalls under a delay of %lld ms per sector read (aim: at most 100 ms)\n",
                static_cast<long long>(delay.count()));

    MainWindow undelete(icons);
    ViewerCommands viewers(undelete);
    ConnectCommands(undelete, viewers);
    undelete.fileList().setCompletionPause(0);
    if (!undelete.fileList().OpenVolume({argv[1], std::nullopt, false})) return 1;
    undelete.fileList().waitForScanEnd();
    const FileRecord* first = undelete.fileList().proxy()->record(undelete.fileList().proxy()->index(0, 0));
    const qint64 reference = ReadOnTheWindowThread(undelete, static_cast<std::uint32_t>(first->inode), delay, probe);
    std::printf("reference, one 32 KiB read on the window's thread: %lld ms\n", static_cast<long long>(reference));
    std::printf("selecting 6 files with both viewers open:\n");
    const qint64 viewing = SelectAndView(undelete, viewers, delay, probe);
    std::printf("  longest stall %lld ms (%.2f of the reference)\n", static_cast<long long>(viewing),
                static_cast<double>(viewing) / static_cast<double>(std::max<qint64>(reference, 1)));

    MainWindow recovery(icons);
    ViewerCommands recoveryViewers(recovery);
    ConnectCommands(recovery, recoveryViewers);
    if (!recovery.fileList().OpenVolume({argv[2], std::nullopt, true})) return 1;
    std::printf("expanding folders of the recovery tree, level by level:\n");
    const qint64 expanding = ExpandFolders(recovery, delay, probe);
    std::printf("  longest stall %lld ms (%.2f of the reference)\n", static_cast<long long>(expanding),
                static_cast<double>(expanding) / static_cast<double>(std::max<qint64>(reference, 1)));
    const bool met = viewing <= 100 && expanding <= 100;
    std::printf("%s\n", met ? "aim met" : "aim NOT met");
    return 0;
}
