// The content search: every eligible file of the list is read from the volume as the
// job of a JobDialog and searched for a text; the modal dialog shows the file being
// searched, a bar over the bytes to read, and Abort. Closing the dialog any other way
// (Escape, the window's close button) aborts too; the dialog ends only when the job has
// ended, so nothing it uses goes away under it.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "job_dialog.h"
#include "transfer_rate.h"
#include "volume_records.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace nalo {

// A record the search may read: eligible ones only (they have data and the filter shows
// them), in the list's item order. `id` is the caller's, handed back with the result.
struct SearchRecord {
    int id = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::string name;  // as the volume names it, for the progress line
};

class ContentSearchWorker : public QObject {
    Q_OBJECT
public:
    ContentSearchWorker(VolumeContext* volume, std::vector<SearchRecord> records, std::string text, bool matchCase);

    // SearchAllFiles, on the job's thread: counts, then searches each record until the
    // end or a cancel.
    void run(const CancelRequest& cancel);

signals:
    // Before each file: its inode, files done, files to search, files found, percent of bytes done.
    void progress(qulonglong inode, int done, int total, int found, int percent);
    // After each file; a file not found (or unreadable, or cut short by an abort) is to be hidden.
    void searched(int id, bool found);

private:
    VolumeContext* volume_;
    std::vector<SearchRecord> records_;
    std::string text_;
    bool matchCase_;
};

class SProgressDialog : public JobDialog {
    Q_OBJECT
public:
    // `reader`: the thread the volume's reads run on (one of the dialog's own when null).
    SProgressDialog(QWidget* owner, VolumeContext* volume, std::vector<SearchRecord> records, std::string text,
                    bool matchCase, JobThread* reader = nullptr);
    ~SProgressDialog() override;

    // Runs the search with the dialog shown modally; returns when the worker has ended.
    void Run();
    // From any thread: the worker stops at its next chunk; the dialog stays until it has.
    void Abort() { abortJob(); }
    bool aborted() const { return abortRequested(); }
    int filesToSearch() const { return filesToSearch_; }
    int filesSearched() const { return filesSearched_; }
    int filesFound() const { return filesFound_; }
    // After an aborted search: the files it did not reach, which stay shown.
    int filesNotSearched() const { return filesToSearch_ - filesSearched_; }
    ContentSearchWorker* worker() const { return worker_; }

signals:
    // On the dialog's thread, for each searched file.
    void recordSearched(int id, bool found);

private:
    void refresh() override;
    void ShowProgress(qulonglong inode, int done, int total, int found, int percent);

    VolumeContext* volume_ = nullptr;
    JobThread* reader_ = nullptr;
    QLabel* line_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* abortButton_ = nullptr;
    ContentSearchWorker* worker_ = nullptr;
    QLabel* rateLine_ = nullptr;
    std::unordered_map<std::uint64_t, std::string> names_;  // by inode
    std::unordered_map<int, std::uint64_t> sizes_;          // by id
    std::uint64_t bytesToSearch_ = 0;
    std::uint64_t bytesSearched_ = 0;
    TransferRate rate_;
    int filesToSearch_ = 0;
    int filesSearched_ = 0;
    int filesFound_ = 0;
};

// The line an aborted search leaves in the window: how many files it did not search.
QString SearchAbortedNotice(int notSearched, int toSearch);

}  // namespace nalo
