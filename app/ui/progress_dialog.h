// The save progress dialog (1008): a text line (the file being written and its place
// among the files), a bar for the current file, a bar for all files, a line with the
// bytes done, the speed and the time left, and Abort. The copy job runs behind it as a
// JobDialog's job; the figures are read every refresh period, so a file costs the copy
// no round trip to the window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "copy_job.h"
#include "job_dialog.h"
#include "transfer_rate.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace nalo {

class ProgressDialog : public JobDialog {
    Q_OBJECT
public:
    enum Item { kTextLine = 101, kFileBar = 102, kTotalBar = 103, kAbort = 104, kRateLine = 105 };

    // `reader`: the thread the volume's reads run on (one of the dialog's own when null).
    ProgressDialog(QWidget* owner, VolumeContext* volume, std::string destination, std::vector<SaveItem> items,
                   bool recoveryMode, JobThread* reader = nullptr);
    ~ProgressDialog() override;

    const SaveOutcome& outcome() const { return outcome_; }
    QProgressBar* fileBar() const { return fileBar_; }
    QProgressBar* totalBar() const { return totalBar_; }
    QPushButton* abortButton() const { return abort_; }
    QLabel* textLine() const { return text_; }
    QLabel* rateLine() const { return rate_; }

    void abortSave();
    void abortJob() override { abortSave(); }

protected:
    void showEvent(QShowEvent* event) override;
    void refresh() override;

signals:
    // Every pair of values the bars showed, for those who watch the save.
    void barsChanged(int filePercent, int totalPercent);

private:
    void start();

    CopyJob job_;
    SaveOutcome outcome_;
    JobThread* reader_ = nullptr;
    bool started_ = false;
    std::atomic<bool> scanning_{false};
    ProgressFigures shown_{0, 0, 0, -1, -1, {}, 0, 0};
    TransferRate rateClock_;

    QLabel* text_ = nullptr;
    QProgressBar* fileBar_ = nullptr;
    QProgressBar* totalBar_ = nullptr;
    QLabel* rate_ = nullptr;
    QPushButton* abort_ = nullptr;
};

// Runs the dialog modally over `owner` and gives what the save did.
SaveOutcome RunSaveDialog(QWidget* owner, VolumeContext* volume, const std::string& destination,
                          const std::vector<SaveItem>& items, bool recoveryMode);

}  // namespace nalo
