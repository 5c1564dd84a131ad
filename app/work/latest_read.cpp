/*
 * Keeps the number of the one read still wanted in job_, 0 for none, and cancels it whenever
 * another is posted or the object goes away.
 */
#include "latest_read.h"

namespace nalo {

LatestRead::LatestRead(JobThread* reader, QObject* parent) : QObject(parent) {
    if (reader == nullptr) {
        own_ = std::make_unique<JobThread>();
        reader = own_.get();
    }
    reader_ = reader;
    // A read dropped unseen (the volume closed under it) ends too.
    connect(reader_, &JobThread::jobEnded, this, [this](quint64 id) {
        // A superseded read ends after its successor was posted, so only the current number may
        // clear the field.
        if (id == job_) job_ = 0;
    });
}

LatestRead::~LatestRead() { drop(); }

void LatestRead::post(JobThread::Work work, std::function<void()> done) {
    drop();
    job_ = reader_->post(std::move(work), [this, done = std::move(done)] {
        // Cleared before the callback, which may itself post the next read.
        job_ = 0;
        done();
    });
}

void LatestRead::drop() {
    if (job_ != 0) reader_->cancel(job_);
    job_ = 0;
}

bool LatestRead::wait() {
    if (job_ != 0) reader_->waitFor(job_);
    return job_ == 0;
}

}  // namespace nalo
