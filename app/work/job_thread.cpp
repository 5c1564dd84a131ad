/*
 * Runs jobs one after the other as queued calls to runner_, which lives on the worker thread. Each
 * job then queues finish() back to the owner's thread, where its answer is delivered or dropped
 * and jobEnded is emitted. The list under jobsMutex_ lets other threads find a job to stop, while
 * the waiting methods run the owner's events, since finish() arrives through them.
 */
#include "job_thread.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <future>

namespace nalo {

// Shared by the list and the queued calls, so it lives until the last of them has let go.
struct JobThread::Job {
    Job(quint64 number, Work what, std::function<void()> then, VolumeContext* volume, CancelWords words)
        : id(number), work(std::move(what)), done(std::move(then)), cancel(volume, words) {}
    quint64 id;
    Work work;
    std::function<void()> done;
    CancelRequest cancel;
    std::atomic<bool> dropped{false};  // nobody waits for the answer: the work need not run
};

// The runner gets no parent, because Qt does not move an object with a parent to another thread.
JobThread::JobThread(QObject* parent) : QObject(parent), runner_(new QObject) {
    thread_.setObjectName(QStringLiteral("volume reads"));
    runner_->moveToThread(&thread_);
    thread_.start();
}

JobThread::~JobThread() {
    // Cancel first, so the job in hand returns early; the runner is deleted only once its thread
    // has stopped.
    cancelAll();
    thread_.quit();
    thread_.wait();
    delete runner_;
}

quint64 JobThread::post(Work work, std::function<void()> done, VolumeContext* volume, CancelWords words) {
    // Numbers start at 1, which leaves 0 free to mean "no job" to the callers.
    auto job = std::make_shared<Job>(++lastId_, std::move(work), std::move(done), volume, words);
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        jobs_.push_back(job);
    }
    // The count has no lock: post() belongs on the owner's thread, where finish() lowers it.
    ++pending_;
    QMetaObject::invokeMethod(runner_, [this, job] {
        // A job asked to stop before it began still runs, to hand over what it did (nothing).
        if (!job->dropped) {
            job->cancel.begin();
            job->work(job->cancel);
        }
        // Dropped jobs come back too, or the count would never fall and waitFor() would not
        // return.
        QMetaObject::invokeMethod(this, [this, job] { finish(job); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    return job->id;
}

std::shared_ptr<JobThread::Job> JobThread::find(quint64 id) const {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    auto at = std::find_if(jobs_.begin(), jobs_.end(), [id](const auto& job) { return job->id == id; });
    return at == jobs_.end() ? nullptr : *at;
}

void JobThread::stop(quint64 id) {
    // The shared pointer keeps the job alive after the lock is released, even if finish() removes
    // it meanwhile.
    if (std::shared_ptr<Job> job = find(id)) job->cancel.request();
}

void JobThread::cancel(quint64 id) {
    if (std::shared_ptr<Job> job = find(id)) {
        job->dropped = true;
        job->cancel.request();
    }
}

void JobThread::cancelAll() {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    for (const std::shared_ptr<Job>& job : jobs_) {
        job->dropped = true;
        job->cancel.request();
    }
}

void JobThread::finish(const std::shared_ptr<Job>& job) {
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end());
    }
    --pending_;
    // The count falls before the callback and the signal comes after it: a callback that posts
    // another job takes it from 0 to 1 again, and waitForIdle() goes on waiting.
    if (!job->dropped && job->done) job->done();
    emit jobEnded(job->id);
}

// Blocks without running the owner's events, so pending() falls only when the queued finish()
// calls are handled later. Called from a job it would wait for itself.
void JobThread::drain() {
    cancelAll();
    // Jobs run in order: when this one runs, those before it have returned.
    std::promise<void> reached;
    std::future<void> passed = reached.get_future();
    QMetaObject::invokeMethod(runner_, [&reached] { reached.set_value(); }, Qt::QueuedConnection);
    passed.wait();
}

bool JobThread::waitForIdle(int milliseconds) {
    if (pending_ == 0) return true;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    connect(this, &JobThread::jobEnded, &loop, [this, &loop] {
        if (pending_ == 0) loop.quit();
    });
    loop.exec();
    return pending_ == 0;
}

}  // namespace nalo

namespace nalo {

void JobThread::waitFor(quint64 id) {
    // On the owner's thread the job cannot end between this look and the connect, because finish()
    // runs there too.
    if (!find(id)) return;
    QEventLoop loop;
    connect(this, &JobThread::jobEnded, &loop, [id, &loop](quint64 ended) {
        if (ended == id) loop.quit();
    });
    loop.exec();
}

}  // namespace nalo
