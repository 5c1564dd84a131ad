// The one read a window waits for: a window that follows a selection posts a read for
// each new file, and a newer read supersedes the one in hand (stopped, its answer
// dropped). Reads run on the JobThread given (one of its own when none is).
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "job_thread.h"

namespace nalo {

class LatestRead : public QObject {
    Q_OBJECT
public:
    LatestRead(JobThread* reader, QObject* parent);
    ~LatestRead() override;

    // Supersedes the read in hand; `done` runs on the window's thread with the answer.
    void post(JobThread::Work work, std::function<void()> done);
    // The read in hand is not wanted any more.
    void drop();
    bool reading() const { return job_ != 0; }
    // Runs the window's events until the read in hand has been answered; true when none is left.
    bool wait();

private:
    std::unique_ptr<JobThread> own_;
    JobThread* reader_ = nullptr;
    quint64 job_ = 0;
};

}  // namespace nalo
