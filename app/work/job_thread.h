// A job on a thread: work that reads the volume runs here, one job after the other on
// one thread of its own, never on the window's thread; what it found comes back to the
// owner's thread by a queued call. A job asked to stop sees its CancelRequest raised;
// a job whose answer nobody waits for any more (a newer selection superseded it) is
// stopped and its answer dropped.
#pragma once

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "cancel_request.h"

namespace nalo {

class JobThread : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(const CancelRequest& cancel)>;

    explicit JobThread(QObject* parent = nullptr);
    // Stops the job in hand and waits for it; answers still on their way are dropped.
    ~JobThread() override;

    // Queues `work` behind the jobs before it. `done` runs afterwards on the owner's
    // thread, unless the job was cancelled since. `volume`/`words`: the volume cancel
    // words a cancel of this job raises (and its start clears).
    // Returns the job's number, for cancel().
    quint64 post(Work work, std::function<void()> done, VolumeContext* volume = nullptr,
                 CancelWords words = CancelWords::None);
    // From any thread: asks job `id` to stop (its CancelRequest raised); its answer still comes.
    void stop(quint64 id);
    // Stops job `id` (when it still runs or waits) and drops its answer.
    void cancel(quint64 id);
    // Stops every job queued or in hand.
    void cancelAll();
    // Drops every job and blocks until the one in hand has returned: for the end of the
    // volume they read.
    void drain();
    // Jobs posted whose answer has not arrived (or been dropped) yet.
    int pending() const { return pending_; }
    // For tests and for the end of the run: runs the owner's events until no job is
    // pending or `milliseconds` passed; true when none is.
    bool waitForIdle(int milliseconds = 10000);
    // Runs the owner's events until job `id` has ended (at once when it is not known).
    void waitFor(quint64 id);

signals:
    // After each job's answer was handled (or dropped), on the owner's thread.
    void jobEnded(quint64 id);

private:
    struct Job;
    void finish(const std::shared_ptr<Job>& job);
    std::shared_ptr<Job> find(quint64 id) const;

    QThread thread_;
    QObject* runner_ = nullptr;  // lives on thread_; jobs are queued calls to it
    mutable std::mutex jobsMutex_;  // stop() may come from any thread
    std::vector<std::shared_ptr<Job>> jobs_;
    quint64 lastId_ = 0;
    int pending_ = 0;
};

}  // namespace nalo
