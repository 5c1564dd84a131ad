// The two workers of a save, each on a thread of its own: the copying worker runs the
// copy job; the progress worker waits on the job's event semaphore (which the library
// posts once per block) and hands the figures over, a few times a second at most. Neither touches a widget: both
// speak only through queued signals.
#pragma once

#include <QObject>
#include <cstdint>

#include "copy_job.h"

namespace nalo {

class CopyWorker : public QObject {
    Q_OBJECT
public:
    explicit CopyWorker(CopyJob& job);
    const SaveOutcome& outcome() const { return outcome_; }

public slots:
    void run();

signals:
    void scanning();
    void finished();

private:
    CopyJob& job_;
    SaveOutcome outcome_;
};

class ProgressWorker : public QObject {
    Q_OBJECT
public:
    ProgressWorker(const CopyJob& job, std::uint32_t eventSemaphore);

public slots:
    void ShowProgress();

signals:
    // The file being written (inode, 1-based index of the files) and the two bars.
    void progress(quint32 inode, quint32 index, quint32 total, int filePercent, int totalPercent);
    void finished();

private:
    const CopyJob& job_;
    std::uint32_t semaphore_;
};

}  // namespace nalo
