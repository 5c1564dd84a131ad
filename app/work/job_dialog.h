// A job on a thread behind a progress dialog: the dialog is shown modally while the
// job runs on a JobThread; every refresh period (and once at the end) the dialog reads
// the job's figures on its own thread, so the job never waits for the window and a
// file costs it no round trip. Abort, Escape and the close button ask the job to stop;
// the dialog ends only when the job has ended, so nothing the job uses goes away under it.
#pragma once

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <memory>

#include "job_thread.h"

namespace nalo {

class JobDialog : public QDialog {
    Q_OBJECT
public:
    // How often the figures of a running job are shown.
    static constexpr int kRefreshMs = 50;

    explicit JobDialog(QWidget* owner);
    ~JobDialog() override;

    // From any thread: asks the job to stop at its next step; the dialog stays until it has.
    virtual void abortJob();
    bool abortRequested() const { return abortRequested_.load(); }
    bool jobRunning() const { return jobId_.load() != 0; }

    void reject() override;
    void done(int result) override;

protected:
    // Starts `work` on `thread` (see runJob) and returns; the dialog ends itself when the
    // work has ended (the caller shows it, e.g. by exec()).
    void startJob(JobThread::Work work, JobThread* thread = nullptr, VolumeContext* volume = nullptr,
                  CancelWords words = CancelWords::None);
    // Runs `work` on `thread` (one of the dialog's own when null; the volume's reader
    // thread keeps reads of one volume in one line) with the dialog shown modally and
    // centred over its owner; returns when the work has ended. `words`: the volume's
    // cancel words an abort raises.
    void runJob(JobThread::Work work, JobThread* thread = nullptr, VolumeContext* volume = nullptr,
                CancelWords words = CancelWords::None);
    // Called on the dialog's thread while the job runs and once after it ended.
    virtual void refresh() {}
    // Stops the job and waits for it: for the destructor of a dialog whose members the job uses.
    void endJob();
    // Wide enough for the title and its window buttons.
    void fitTitle();
    void closeEvent(QCloseEvent* event) override;

private:
    void centreOverOwner();

    std::unique_ptr<JobThread> ownThread_;
    JobThread* thread_ = nullptr;
    std::atomic<quint64> jobId_{0};
    std::atomic<bool> abortRequested_{false};
    QTimer refreshTimer_;
};

}  // namespace nalo
