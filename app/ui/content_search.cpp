/*
 * Searches a list of records for a text on a job's thread and shows how far it has come. The
 * dialog's constructor notes names, sizes and totals, then hands the records to the worker, whose
 * loop Run starts through runJob. For each record the worker emits progress, reads the file and
 * emits searched. Both signals are queued to the dialog's thread, so its counters and widgets
 * change there and need no lock.
 */
#include "content_search.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "file_search.h"
#include "qt_text.h"
#include "translate.h"
#include "window_texts.h"

namespace nalo {

ContentSearchWorker::ContentSearchWorker(VolumeContext* volume, std::vector<SearchRecord> records, std::string text,
                                         bool matchCase)
    : volume_(volume), records_(std::move(records)), text_(std::move(text)), matchCase_(matchCase) {}

void ContentSearchWorker::run(const CancelRequest& cancel) {
    std::uint64_t bytesToSearch = 0;
    int filesToSearch = 0;
    for (const SearchRecord& record : records_) {
        if (cancel.requested()) break;
        ++filesToSearch;
        bytesToSearch += record.size;
    }
    int done = 0, found = 0;
    std::uint64_t bytesDone = 0;
    for (const SearchRecord& record : records_) {
        if (cancel.requested()) break;
        // The share is taken before the file is read: with sizes 100 and 300 the two signals carry
        // 0 and 25. Dividing as double keeps the fraction, and a total of 0 bytes gives 0 percent
        // instead of a division by zero.
        const int percent = bytesToSearch == 0 ? 0 : static_cast<int>(static_cast<double>(bytesDone) / bytesToSearch * 100.0);
        emit progress(record.inode, done, filesToSearch, found, percent);
        // The cancel flag goes along so that the read of a long file can stop midway. The file's
        // result is emitted even then, so it counts as searched.
        const bool contains = SearchFileContents(volume_, record.inode, text_, matchCase_, cancel.flag());
        if (contains) ++found;
        emit searched(record.id, contains);
        ++done;
        bytesDone += record.size;
    }
}

SProgressDialog::SProgressDialog(QWidget* owner, VolumeContext* volume, std::vector<SearchRecord> records,
                                 std::string text, bool matchCase, JobThread* reader)
    : JobDialog(owner), volume_(volume), reader_(reader) {
    setObjectName("SProgressDialog");
    setWindowTitle("CSP_SEARCH");
    auto* layout = new QVBoxLayout(this);
    line_ = new QLabel(this);
    line_->setObjectName("search_line");
    line_->setMinimumWidth(420);
    layout->addWidget(line_);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    layout->addWidget(bar_);
    rateLine_ = new QLabel(this);
    rateLine_->setObjectName("search_bytes");
    layout->addWidget(rateLine_);
    abortButton_ = new QPushButton("CSP_SABORT", this);
    abortButton_->setObjectName("search_abort");
    layout->addWidget(abortButton_, 0, Qt::AlignHCenter);
    TranslateDialog(this);
    fitTitle();
    connect(abortButton_, &QPushButton::clicked, this, &SProgressDialog::Abort);

    filesToSearch_ = static_cast<int>(records.size());
    // Names and sizes are noted before the move below gives the records away; the queued signals
    // carry only an inode or an id to look them up by.
    for (const SearchRecord& record : records) {
        names_[record.inode] = record.name;
        sizes_[record.id] = record.size;
        bytesToSearch_ += record.size;
    }
    worker_ = new ContentSearchWorker(volume, std::move(records), std::move(text), matchCase);
    // Emitted on the job's thread: queued to the dialog, so each arrives before the job's end.
    connect(worker_, &ContentSearchWorker::progress, this, &SProgressDialog::ShowProgress, Qt::QueuedConnection);
    connect(worker_, &ContentSearchWorker::searched, this, [this](int id, bool found) {
        ++filesSearched_;
        // A file's whole size is added when its result arrives, so the byte count moves in steps
        // of whole files.
        bytesSearched_ += sizes_[id];
        if (found) ++filesFound_;
        emit recordSearched(id, found);
    }, Qt::QueuedConnection);
}

SProgressDialog::~SProgressDialog() {
    // The job runs inside worker_, so it must have ended before the worker is deleted. The worker
    // has no QObject parent that would delete it.
    endJob();
    delete worker_;
}

void SProgressDialog::Run() {
    rate_.start(TransferRate::Clock::now());
    runJob([this](const CancelRequest& cancel) { worker_->run(cancel); }, reader_, volume_, CancelWords::Copy);
}

void SProgressDialog::refresh() { rateLine_->setText(TransferLine(rate_, bytesSearched_, bytesToSearch_, jobRunning())); }

// The file by its name where the volume kept one, else by its inode.
void SProgressDialog::ShowProgress(qulonglong inode, int done, int total, int found, int percent) {
    // An inode without a noted name yields an empty string here and takes the inode form, which
    // shows the low and high 32 bits apart: 0x100000005 gives 5 and 1.
    const std::string& name = names_[inode];
    line_->setText(name.empty() ? WindowTextFormatted("CSP_SEARCHING", {static_cast<long long>(inode & 0xFFFFFFFFu),
                                                                        static_cast<long long>(inode >> 32), done,
                                                                        total, found})
                                : WindowTextFormatted("CSP_SEARCHING_FILE", {name, done, total, found}));
    bar_->setValue(percent);
}

QString SearchAbortedNotice(int notSearched, int toSearch) {
    return WindowTextFormatted("CSP_NOT_SEARCHED", {notSearched, toSearch});
}

}  // namespace nalo
