#include "progress_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "copy_workers.h"
#include "result_codes.h"
#include "save_texts.h"
#include "translate.h"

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

}  // namespace

ProgressDialog::ProgressDialog(QWidget* owner, VolumeContext* volume, std::string destination,
                               std::vector<SaveItem> items, bool recoveryMode)
    : QDialog(owner),
      job_(volume, semaphore_.handle(), std::move(destination), std::move(items), recoveryMode) {
    setObjectName(QStringLiteral("ProgressDialog"));
    setWindowTitle(QStringLiteral("FSP_PROGRESS"));
    setModal(true);
    text_ = new QLabel(QString(), this);
    text_->setObjectName(QStringLiteral("item%1").arg(kTextLine));
    text_->setMinimumWidth(360);
    fileBar_ = NewBar(this, kFileBar);
    auto* total = new QLabel(QStringLiteral("FSP_TOTAL"), this);
    totalBar_ = NewBar(this, kTotalBar);
    abort_ = new QPushButton(QStringLiteral("FSP_ABORT"), this);
    abort_->setObjectName(QStringLiteral("item%1").arg(kAbort));
    abort_->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(fileBar_);
    layout->addSpacing(6);
    layout->addWidget(total);
    layout->addWidget(totalBar_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(abort_);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    TranslateDialog(this);
    connect(abort_, &QPushButton::clicked, this, &ProgressDialog::abortSave);
}

ProgressDialog::~ProgressDialog() {
    if (started_ && !copyingEnded_) job_.abort();
    copyThread_.quit();
    progressThread_.quit();
    copyThread_.wait();
    progressThread_.wait();
}

void ProgressDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!started_) start();
}

void ProgressDialog::start() {
    started_ = true;
    if (!semaphore_.valid()) {
        outcome_.failures.push_back({std::string(), ERROR_NOT_ENOUGH_MEMORY, std::string()});
        QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
        return;
    }
    copyWorker_ = new CopyWorker(job_);
    progressWorker_ = new ProgressWorker(job_, semaphore_.handle());
    copyWorker_->moveToThread(&copyThread_);
    progressWorker_->moveToThread(&progressThread_);
    connect(&copyThread_, &QThread::finished, copyWorker_, &QObject::deleteLater);
    connect(&progressThread_, &QThread::finished, progressWorker_, &QObject::deleteLater);
    connect(&copyThread_, &QThread::started, copyWorker_, &CopyWorker::run);
    connect(&progressThread_, &QThread::started, progressWorker_, &ProgressWorker::ShowProgress);
    connect(copyWorker_, &CopyWorker::scanning, this, [this] { text_->setText(SaveText("FSP_SCANNING")); });
    connect(progressWorker_, &ProgressWorker::progress, this,
            [this](quint32 inode, quint32 index, quint32 files, int file, int total) {
        if (index != 0) text_->setText(SavingLine(inode, index, files));
        fileBar_->setValue(file);
        totalBar_->setValue(total);
        emit barsChanged(file, total);
    });
    connect(copyWorker_, &CopyWorker::finished, this, &ProgressDialog::copyingEnded);
    connect(progressWorker_, &ProgressWorker::finished, this, &ProgressDialog::progressEnded);
    progressThread_.start();
    copyThread_.start();
}

void ProgressDialog::abortSave() {
    job_.abort();
    abort_->setEnabled(false);
}

void ProgressDialog::reject() {
    if (started_ && !copyingEnded_) abortSave();
    else QDialog::reject();
}

void ProgressDialog::copyingEnded() {
    copyingEnded_ = true;
    outcome_ = copyWorker_->outcome();
    finishWhenBothEnded();
}

void ProgressDialog::progressEnded() {
    progressEnded_ = true;
    finishWhenBothEnded();
}

void ProgressDialog::finishWhenBothEnded() {
    if (!copyingEnded_ || !progressEnded_) return;
    copyThread_.quit();
    progressThread_.quit();
    copyThread_.wait();
    progressThread_.wait();
    accept();
}

SaveOutcome RunSaveDialog(QWidget* owner, VolumeContext* volume, const std::string& destination,
                          const std::vector<SaveItem>& items, bool recoveryMode) {
    ProgressDialog dialog(owner, volume, destination, items, recoveryMode);
    dialog.exec();
    return dialog.outcome();
}

}  // namespace nalo
