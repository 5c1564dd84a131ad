/*
 * Shows a copy job as two bars and two text lines while it runs, with a button to abort it. The
 * first show event starts the job through JobDialog; the job's function stores its result in
 * outcome_, and refresh() carries the job's figures to the widgets. RunSaveDialog does the whole
 * round: build, run, take the outcome.
 */
#include "progress_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "save_texts.h"
#include "translate.h"
#include "window_texts.h"

namespace nalo {

namespace {

QProgressBar* NewBar(QWidget* parent, int item) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("item%1").arg(item));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(true);
    bar->setMinimumWidth(360);
    return bar;
}

QLabel* NewLine(QWidget* parent, int item) {
    auto* line = new QLabel(QString(), parent);
    line->setObjectName(QStringLiteral("item%1").arg(item));
    line->setMinimumWidth(360);
    return line;
}

}  // namespace

ProgressDialog::ProgressDialog(QWidget* owner, VolumeContext* volume, std::string destination,
                               std::vector<SaveItem> items, bool recoveryMode, JobThread* reader)
    : JobDialog(owner), job_(volume, 0, std::move(destination), std::move(items), recoveryMode), reader_(reader) {
    setObjectName(QStringLiteral("ProgressDialog"));
    setWindowTitle(QStringLiteral("FSP_PROGRESS"));
    text_ = NewLine(this, kTextLine);
    fileBar_ = NewBar(this, kFileBar);
    auto* total = new QLabel(QStringLiteral("FSP_TOTAL"), this);
    totalBar_ = NewBar(this, kTotalBar);
    rate_ = NewLine(this, kRateLine);
    abort_ = new QPushButton(QStringLiteral("FSP_ABORT"), this);
    abort_->setObjectName(QStringLiteral("item%1").arg(kAbort));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then abort
    // the save.
    abort_->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(fileBar_);
    layout->addSpacing(6);
    layout->addWidget(total);
    layout->addWidget(totalBar_);
    layout->addWidget(rate_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(abort_);
    buttons->addStretch();
    layout->addLayout(buttons);
    TranslateDialog(this);
    fitTitle();
    connect(abort_, &QPushButton::clicked, this, &ProgressDialog::abortSave);
    CopyJob::Observer observer;
    // Only an atomic flag is set here, since the job runs on another thread and widgets belong to
    // the window's; refresh() turns the flag into text.
    observer.scanning = [this] { scanning_ = true; };
    job_.setObserver(observer);
}

// The job's function uses job_ and outcome_, which are destroyed before the JobDialog base, so the
// job is ended while both still exist.
ProgressDialog::~ProgressDialog() { endJob(); }

void ProgressDialog::showEvent(QShowEvent* event) {
    JobDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event, but the job runs once.
    if (!started_) start();
}

void ProgressDialog::start() {
    started_ = true;
    rateClock_.start(TransferRate::Clock::now());
    startJob([this](const CancelRequest&) { outcome_ = job_.CopyFiles(); }, reader_);
}

void ProgressDialog::abortSave() {
    job_.abort();
    // The class name is needed: the override of abortJob() calls abortSave(), so an unqualified
    // call would recurse without end.
    JobDialog::abortJob();
    abort_->setEnabled(false);
}

void ProgressDialog::refresh() {
    ProgressFigures now = job_.figures();
    if (now.fileIndex != 0) text_->setText(WindowTextFormatted("FSP_SAVING_FILE", {now.name, now.fileIndex, now.totalFiles}));
    else if (scanning_) text_->setText(SaveText("FSP_SCANNING"));
    rate_->setText(TransferLine(rateClock_, now.totalDone, now.totalSize, jobRunning()));
    // shown_ starts with both percentages at -1, so a first pair of 0 and 0 still reaches the bars
    // and the signal. The text lines are set before this check because bytes and speed change
    // while the percentages stand still.
    if (now.filePercent == shown_.filePercent && now.totalPercent == shown_.totalPercent) return;
    fileBar_->setValue(now.filePercent);
    totalBar_->setValue(now.totalPercent);
    shown_ = now;
    emit barsChanged(now.filePercent, now.totalPercent);
}

SaveOutcome RunSaveDialog(QWidget* owner, VolumeContext* volume, const std::string& destination,
                          const std::vector<SaveItem>& items, bool recoveryMode) {
    ProgressDialog dialog(owner, volume, destination, items, recoveryMode);
    dialog.exec();
    return dialog.outcome();
}

}  // namespace nalo
