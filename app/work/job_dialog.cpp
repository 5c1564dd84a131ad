/*
 * Ties a job on a JobThread to a modal dialog: the timer calls refresh() while the job runs, and
 * the job's end callback closes the dialog. jobId_ is the state everything turns on: non-zero
 * means a job is running, and every way of closing then becomes a request to stop. Only when the
 * callback or endJob() has set it back to 0 can the dialog close.
 */
#include "job_dialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLayout>

namespace nalo {

namespace {
// Room the window manager takes beside a title: icon, buttons and margins.
constexpr int kTitleDecoration = 160;
}  // namespace

JobDialog::JobDialog(QWidget* owner) : QDialog(owner) {
    setModal(true);
    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
}

JobDialog::~JobDialog() { endJob(); }

void JobDialog::endJob() {
    if (thread_ == nullptr || jobId_ == 0) return;
    const quint64 id = jobId_;
    thread_->cancel(id);
    thread_->waitFor(id);
    // A cancelled job's callback is dropped, so the number has to be cleared here.
    jobId_ = 0;
}

// exec() is entered again for as long as the job has a number, should the dialog's loop return
// before the job has ended.
void JobDialog::runJob(JobThread::Work work, JobThread* thread, VolumeContext* volume, CancelWords words) {
    startJob(std::move(work), thread, volume, words);
    centreOverOwner();
    while (jobId_ != 0) exec();
}

void JobDialog::startJob(JobThread::Work work, JobThread* thread, VolumeContext* volume, CancelWords words) {
    if (thread == nullptr) {
        ownThread_ = std::make_unique<JobThread>();
        thread = ownThread_.get();
    }
    thread_ = thread;
    jobId_ = thread->post(std::move(work), [this] {
        // Cleared first, so that the last refresh() already sees jobRunning() false.
        jobId_ = 0;
        refreshTimer_.stop();
        refresh();
        QDialog::done(QDialog::Accepted);
    }, volume, words);
    if (abortRequested_) thread->stop(jobId_);  // Abort pressed before the work began
    refreshTimer_.start();
}

void JobDialog::abortJob() {
    // Set before the number is looked at: an abort that finds no job yet is caught by startJob(),
    // which checks the flag after posting.
    abortRequested_ = true;
    if (thread_ != nullptr && jobId_ != 0) thread_->stop(jobId_);
}

void JobDialog::reject() {
    if (jobRunning()) abortJob();
    else QDialog::reject();
}

void JobDialog::done(int result) {
    if (jobRunning()) abortJob();
    else QDialog::done(result);
}

void JobDialog::closeEvent(QCloseEvent* event) {
    if (!jobRunning()) return QDialog::closeEvent(event);
    abortJob();
    event->ignore();
}

void JobDialog::fitTitle() {
    const int needed = QFontMetrics(font()).horizontalAdvance(windowTitle()) + kTitleDecoration;
    if (layout() != nullptr) layout()->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumWidth(std::max(minimumWidth(), needed));
}

void JobDialog::centreOverOwner() {
    // The size must be final before the position is worked out: 300 wide over an owner 800 wide at
    // x 100 goes to 100 + 500 / 2 = 350.
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->frameGeometry();
        move(frame.x() + (frame.width() - width()) / 2, frame.y() + (frame.height() - height()) / 2);
    }
}

}  // namespace nalo
