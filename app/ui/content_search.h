// The content search: every eligible file of the list is read from the volume on a
// worker thread and searched for a text; a modal progress dialog shows the file being
// searched, a bar over the bytes to read, and Abort. Closing the dialog any other way
// (Escape, the window's close button) aborts too; the dialog ends only when the worker
// has finished, so nothing it uses goes away under it.
#pragma once

#include <QDialog>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "volume_records.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace nalo {

// A record the search may read: eligible ones only (they have data and the filter shows
// them), in the list's item order. `id` is the caller's, handed back with the result.
struct SearchRecord {
    int id = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
};

class ContentSearchWorker : public QObject {
    Q_OBJECT
public:
    ContentSearchWorker(VolumeContext* volume, std::vector<SearchRecord> records, std::string text, bool matchCase,
                        const std::atomic<bool>& abort);

    // SearchAllFiles: counts, then searches each record until the end or an abort.
    void run();

signals:
    // Before each file: its inode, files done, files to search, files found, percent of bytes done.
    void progress(qulonglong inode, int done, int total, int found, int percent);
    // After each file; a file not found (or unreadable, or cut short by an abort) is to be hidden.
    void searched(int id, bool found);
    void finished();

private:
    VolumeContext* volume_;
    std::vector<SearchRecord> records_;
    std::string text_;
    bool matchCase_;
    const std::atomic<bool>& abort_;
};

class SProgressDialog : public QDialog {
    Q_OBJECT
public:
    SProgressDialog(QWidget* owner, VolumeContext* volume, std::vector<SearchRecord> records, std::string text,
                    bool matchCase);
    ~SProgressDialog() override;

    // Runs the search with the dialog shown modally; returns when the worker has ended.
    void Run();
    // Asks the worker to stop at its next chunk; the dialog stays until it has.
    void Abort();
    bool aborted() const { return abort_.load(); }
    int filesToSearch() const { return filesToSearch_; }
    int filesFound() const { return filesFound_; }
    ContentSearchWorker* worker() const { return worker_; }

    void reject() override;

signals:
    // On the dialog's thread, for each searched file.
    void recordSearched(int id, bool found);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowProgress(qulonglong inode, int done, int total, int found, int percent);

    QLabel* line_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* abortButton_ = nullptr;
    QThread* thread_ = nullptr;
    ContentSearchWorker* worker_ = nullptr;
    std::atomic<bool> abort_{false};
    bool finished_ = false;
    int filesToSearch_ = 0;
    int filesFound_ = 0;
};

}  // namespace nalo
