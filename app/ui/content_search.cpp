#include "content_search.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "file_search.h"
#include "qt_text.h"
#include "translate.h"
#include "window_texts.h"

namespace nalo {

ContentSearchWorker::ContentSearchWorker(VolumeContext* volume, std::vector<SearchRecord> records, std::string text,
                                         bool matchCase, const std::atomic<bool>& abort)
    : volume_(volume), records_(std::move(records)), text_(std::move(text)), matchCase_(matchCase), abort_(abort) {}

void ContentSearchWorker::run() {
    std::uint64_t bytesToSearch = 0;
    int filesToSearch = 0;
    for (const SearchRecord& record : records_) {
        if (abort_.load()) break;
        ++filesToSearch;
        bytesToSearch += record.size;
    }
    int done = 0, found = 0;
    std::uint64_t bytesDone = 0;
    for (const SearchRecord& record : records_) {
        if (abort_.load()) break;
        const int percent = bytesToSearch == 0 ? 0 : static_cast<int>(static_cast<double>(bytesDone) / bytesToSearch * 100.0);
        emit progress(record.inode, done, filesToSearch, found, percent);
        const bool contains = SearchFileContents(volume_, record.inode, text_, matchCase_, abort_);
        if (contains) ++found;
        emit searched(record.id, contains);
        ++done;
        bytesDone += record.size;
    }
    emit finished();
}

SProgressDialog::SProgressDialog(QWidget* owner, VolumeContext* volume, std::vector<SearchRecord> records,
                                 std::string text, bool matchCase)
    : QDialog(owner) {
    setObjectName("SProgressDialog");
    setWindowTitle("CSP_SEARCH");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    line_ = new QLabel(this);
    line_->setObjectName("search_line");
    line_->setMinimumWidth(420);
    layout->addWidget(line_);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    layout->addWidget(bar_);
    abortButton_ = new QPushButton("CSP_SABORT", this);
    abortButton_->setObjectName("search_abort");
    layout->addWidget(abortButton_, 0, Qt::AlignHCenter);
    TranslateDialog(this);
    connect(abortButton_, &QPushButton::clicked, this, &SProgressDialog::Abort);

    filesToSearch_ = static_cast<int>(records.size());
    thread_ = new QThread(this);
    worker_ = new ContentSearchWorker(volume, std::move(records), std::move(text), matchCase, abort_);
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::started, worker_, &ContentSearchWorker::run);
    connect(worker_, &ContentSearchWorker::progress, this, &SProgressDialog::ShowProgress, Qt::QueuedConnection);
    connect(worker_, &ContentSearchWorker::searched, this, [this](int id, bool found) {
        if (found) ++filesFound_;
        emit recordSearched(id, found);
    }, Qt::QueuedConnection);
    // Queued after every result the worker sent, so all of them have arrived.
    connect(worker_, &ContentSearchWorker::finished, this, [this] {
        finished_ = true;
        accept();
    }, Qt::QueuedConnection);
    connect(worker_, &ContentSearchWorker::finished, thread_, &QThread::quit, Qt::DirectConnection);
}

SProgressDialog::~SProgressDialog() {
    abort_ = true;
    thread_->quit();
    thread_->wait();
    delete worker_;
}

void SProgressDialog::Run() {
    if (parentWidget()) {
        // Centred over the owner.
        const QRect frame = parentWidget()->frameGeometry();
        adjustSize();
        move(frame.x() + (frame.width() - width()) / 2, frame.y() + (frame.height() - height()) / 2);
    }
    thread_->start();
    while (!finished_) exec();
    thread_->wait();
}

void SProgressDialog::Abort() { abort_ = true; }

void SProgressDialog::reject() { Abort(); }

void SProgressDialog::closeEvent(QCloseEvent* event) {
    Abort();
    if (!finished_) event->ignore();
}

void SProgressDialog::ShowProgress(qulonglong inode, int done, int total, int found, int percent) {
    line_->setText(WindowTextFormatted("CSP_SEARCHING", {static_cast<long long>(inode & 0xFFFFFFFFu),
                                                         static_cast<long long>(inode >> 32), done, total, found})
                       .left(99));
    bar_->setValue(percent);
}

}  // namespace nalo
