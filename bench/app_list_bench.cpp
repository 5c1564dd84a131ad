// The deleted-file list of nalo under load, offscreen, as ratios in the same run:
//   insert: 100k and 200k records handed over in batches of 16 from another thread, as
//           the scan does, until all are in the sorted, filtered list (aim: 200k / 100k
//           at most 2.2, the list stays linear);
//   stall:  the longest stall of the GUI event loop while 1,000,000 records arrive so,
//           against the probe's own 5 ms period measured idle in the same run (aim: 100 ms);
//   scan:   the application's scan worker over the benchmark volume against the same
//           library calls made directly in a loop (aim: at most 1.3), and the longest
//           stall of the GUI event loop meanwhile, by a 5 ms timer probe (aim: 100 ms);
//   names:  that loop from inode 2, which runs the names pass of the removed files,
//           against the same from inode 3, which does not (the root is never a removed
//           file, so both meet the same files; aim: at most 1.5).
// Usage: app_list_bench [JFS-IMAGE [--scan-only]]   (make it with tests/fixtures/jfs/generate.py bench)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "command_table.h"
#include "file_list.h"
#include "file_list_model.h"
#include "icon_set.h"
#include "main_window.h"
#include "services.h"
#include "record_texts.h"
#include "scan_worker.h"
#include "tessel.h"

using namespace nalo;

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::vector<FileRecord> Records(std::size_t count, std::mt19937& random) {
    std::vector<FileRecord> records(count);
    for (std::size_t i = 0; i < count; ++i) {
        FileRecord& record = records[i];
        record.inode = 2 + i * 3;
        record.fileName = RecoveryName(random());
        record.size = random() % 5000000;
        record.lastWrite = DateTime{static_cast<std::uint8_t>(1 + random() % 28), static_cast<std::uint8_t>(1 + random() % 12),
                                    static_cast<std::uint16_t>(1990 + random() % 30), 12, 0, 0, 0};
        record.noData = random() % 10 == 0;
        FillRecordTexts(record);
    }
    return records;
}

// Runs the event loop until `done` holds, probing how long the loop is kept from a timer.
struct StallProbe {
    qint64 longestMs = 0;
    template <typename Done>
    void run(Done done) {
        QElapsedTimer since;
        since.start();
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longestMs = std::max(longestMs, since.restart());
        });
        probe.start();
        // Waits for the next event: processEvents with a time limit never waits, and a
        // busy loop here would take the core from the threads it measures.
        while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

// The probe's longest period with nothing else to do, for 200 ms.
qint64 IdleProbeMs() {
    QElapsedTimer idle;
    idle.start();
    StallProbe probe;
    probe.run([&] { return idle.elapsed() >= 200; });
    return probe.longestMs;
}

double InsertSeconds(const IconSet& icons, std::size_t count, SortKey sortKey, qint64& stallMs) {
    std::mt19937 random(static_cast<unsigned>(count));
    std::vector<FileRecord> records = Records(count, random);
    MainWindow window(icons);
    window.resize(1100, 600);
    window.show();
    FileList& list = window.fileList();
    list.SortBy(sortKey);
    QThread producer;
    producer.start();
    Clock::time_point start = Clock::now();
    // The scan's side: batches of 16 by queued calls from another thread.
    QObject* sender = new QObject();
    sender->moveToThread(&producer);
    QMetaObject::invokeMethod(sender, [&] {
        for (std::size_t at = 0; at < records.size(); at += 16) {
            std::vector<FileRecord> batch(std::make_move_iterator(records.begin() + static_cast<std::ptrdiff_t>(at)),
                                          std::make_move_iterator(records.begin() + static_cast<std::ptrdiff_t>(std::min(at + 16, records.size()))));
            QMetaObject::invokeMethod(&list, [&list, batch = std::move(batch)]() mutable { list.ReceiveBatch(std::move(batch)); },
                                      Qt::QueuedConnection);
        }
    });
    StallProbe probe;
    probe.run([&] { return list.model()->topLevelCount() == count; });
    double seconds = Seconds(start);
    stallMs = probe.longestMs;
    producer.quit();
    producer.wait();
    delete sender;
    return seconds;
}

// The calls the scan makes, without a list: JFSOpen, JFSFind by 16, then per file
// JFSReadEA when it has attributes, JFSQueryRecoverable, JFSQueryInodeInfo,
// JFSQueryFolder, JFSRead of 4096 bytes and JFSType.
double DirectScanSeconds(const char* image, std::size_t& files, std::uint32_t first = 2) {
    VolumeContext volume;
    std::memset(&volume, 0, sizeof volume);
    Clock::time_point start = Clock::now();  // the worker's time holds the open too
    if (JFSOpen(image, &volume) != 0) return -1;
    std::vector<FileEntry> batch(16);
    std::vector<std::uint8_t> list(131072), data(4096);
    files = 0;
    for (std::uint32_t next = first;;) {
        std::uint32_t count = 16;
        if (JFSFind(&volume, batch.data(), next, 0, &count, 0) != 0 || count == 0) break;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (batch[i].attributes & FILE_ATTR_DIRECTORY) continue;
            ++files;
            if (batch[i].eaSize > 0) JFSReadEA(&volume, batch[i].inode, 0, list.data());
            RecoverableShare share{};
            JFSQueryRecoverable(&volume, batch[i].inode, 0, &share);
            InodeInfo info{};
            JFSQueryInodeInfo(&volume, batch[i].inode, 0, &info);
            char folder[1024];
            JFSQueryFolder(&volume, batch[i].inode, 0, folder, sizeof folder);
            std::uint32_t length = 4096;
            char type[100];
            if (batch[i].size > 0 && JFSRead(&volume, batch[i].inode, 0, 0, data.data(), &length) == 0)
                JFSType(data.data(), type, 100);
        }
        if (count < 16) break;
        next = batch[count - 1].inode + 1;
    }
    double seconds = Seconds(start);
    JFSClose(&volume);
    return seconds;
}

// The scan's own per-file work (names, types, texts) on this thread, without the list.
double RecordScanSeconds(const char* image) {
    VolumeContext volume;
    std::memset(&volume, 0, sizeof volume);
    Clock::time_point start = Clock::now();
    if (JFSOpen(image, &volume) != 0) return -1;
    std::vector<FileEntry> batch(16);
    std::vector<FileRecord> records;
    ScanBuffers buffers;
    for (std::uint32_t next = 2;;) {
        std::uint32_t count = 16;
        if (JFSFind(&volume, batch.data(), next, 0, &count, 0) != 0 || count == 0) break;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!(batch[i].attributes & FILE_ATTR_DIRECTORY)) records.push_back(ScannedRecord(&volume, batch[i], buffers));
        if (count < 16) break;
        next = batch[count - 1].inode + 1;
    }
    double seconds = Seconds(start);
    JFSClose(&volume);
    return seconds;
}

double WorkerScanSeconds(const IconSet& icons, const char* image, std::size_t& files, qint64& stallMs) {
    MainWindow window(icons);
    window.resize(1100, 600);
    window.show();
    FileList& list = window.fileList();
    list.setCompletionPause(0);
    list.setErrorReporter([](std::uint32_t code) { std::fprintf(stderr, "scan error %u\n", code); });
    bool ended = false;
    QObject::connect(&list, &FileList::scanEnded, [&] { ended = true; });
    // The window is shown and painted once before the clock starts, as a user's is.
    for (QElapsedTimer settle; !settle.isValid() || settle.elapsed() < 200;) {
        if (!settle.isValid()) settle.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    Clock::time_point start = Clock::now();
    if (!list.OpenVolume({image, std::nullopt, false})) return -1;
    StallProbe probe;
    probe.run([&] { return ended; });
    double seconds = Seconds(start);
    stallMs = probe.longestMs;
    files = list.model()->topLevelCount();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InitializeServices();
    IconSet icons;

    bool scanOnly = argc > 2 && std::strcmp(argv[2], "--scan-only") == 0;
    for (SortKey key : {SortKey::Inode, SortKey::FileName}) {
        if (scanOnly) break;
        qint64 stall100 = 0, stall200 = 0;
        double small = 1e9, large = 1e9;
        for (int round = 0; round < 3; ++round) {
            small = std::min(small, InsertSeconds(icons, 100000, key, stall100));
            large = std::min(large, InsertSeconds(icons, 200000, key, stall200));
        }
        std::printf("insert, sorted by %s: 100k %.3f s, 200k %.3f s, ratio %.2f (aim <= 2.2); longest stall %lld / %lld ms (aim <= 100)\n",
                    key == SortKey::Inode ? "inode" : "name", small, large, large / small,
                    static_cast<long long>(stall100), static_cast<long long>(stall200));
    }
    for (SortKey key : {SortKey::Inode, SortKey::FileName}) {
        if (scanOnly) break;
        qint64 idle = IdleProbeMs();
        qint64 stall = 0;
        double seconds = InsertSeconds(icons, 1000000, key, stall);
        std::printf("1,000,000 records, sorted by %s: %.3f s; longest stall %lld ms (aim <= 100), "
                    "idle probe period %lld ms: ratio %.1f\n",
                    key == SortKey::Inode ? "inode" : "name", seconds, static_cast<long long>(stall),
                    static_cast<long long>(idle), static_cast<double>(stall) / static_cast<double>(std::max<qint64>(idle, 1)));
    }
    if (argc < 2) return 0;
    std::size_t directFiles = 0, workerFiles = 0;
    DirectScanSeconds(argv[1], directFiles);  // warms the page cache
    double direct = 1e9, worker = 1e9, recordsOnly = 1e9, unnamed = 1e9;
    std::size_t unnamedFiles = 0;
    qint64 stall = 0;
    // The best of several rounds each, interleaved: the machine's other work shows less.
    for (int round = 0; round < 5; ++round) {
        direct = std::min(direct, DirectScanSeconds(argv[1], directFiles));
        unnamed = std::min(unnamed, DirectScanSeconds(argv[1], unnamedFiles, 3));
        recordsOnly = std::min(recordsOnly, RecordScanSeconds(argv[1]));
        qint64 roundStall = 0;
        worker = std::min(worker, WorkerScanSeconds(icons, argv[1], workerFiles, roundStall));
        stall = std::max(stall, roundStall);
    }
    std::printf("scan of %zu deleted files: direct calls %.3f s, scan worker into the list %.3f s, ratio %.2f "
                "(aim <= 1.3); longest GUI stall %lld ms (aim <= 100)\n",
                workerFiles, direct, worker, worker / direct, static_cast<long long>(stall));
    std::printf("  of which the records' own work (names, types, texts) without the list: %.3f s\n", recordsOnly);
    std::printf("names pass: the direct loop from inode 2 %.3f s, from inode 3 (without it) %.3f s, ratio %.2f "
                "(aim <= 1.5)\n", direct, unnamed, direct / unnamed);
    if (directFiles != workerFiles) std::printf("warning: the direct loop met %zu files\n", directFiles);
    if (unnamedFiles != directFiles) std::printf("warning: the loop from inode 3 met %zu files\n", unnamedFiles);
    return 0;
}
