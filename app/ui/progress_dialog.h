// The save progress dialog (1008): a text line, a bar for the current file, a bar for
// all files and Abort. It runs the copying and the progress worker for one save and
// ends when the copying worker has ended.
#pragma once

#include <QDialog>
#include <QThread>
#include <memory>
#include <string>
#include <vector>

#include "copy_job.h"
#include "semaphores.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace nalo {

class CopyWorker;
class ProgressWorker;

class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    enum Item { kTextLine = 101, kFileBar = 102, kTotalBar = 103, kAbort = 104 };

    ProgressDialog(QWidget* owner, VolumeContext* volume, std::string destination, std::vector<SaveItem> items,
                   bool recoveryMode);
    ~ProgressDialog() override;

    const SaveOutcome& outcome() const { return outcome_; }
    QProgressBar* fileBar() const { return fileBar_; }
    QProgressBar* totalBar() const { return totalBar_; }
    QPushButton* abortButton() const { return abort_; }
    QLabel* textLine() const { return text_; }

    void abortSave();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;  // Escape and the close button mean Abort

signals:
    // Every pair of values the bars showed, for those who watch the save.
    void barsChanged(int filePercent, int totalPercent);

private:
    void start();
    void copyingEnded();
    void progressEnded();
    void finishWhenBothEnded();

    platform::EventSemaphore semaphore_;
    CopyJob job_;
    SaveOutcome outcome_;
    QThread copyThread_;
    QThread progressThread_;
    CopyWorker* copyWorker_ = nullptr;
    ProgressWorker* progressWorker_ = nullptr;
    bool started_ = false;
    bool copyingEnded_ = false;
    bool progressEnded_ = false;

    QLabel* text_ = nullptr;
    QProgressBar* fileBar_ = nullptr;
    QProgressBar* totalBar_ = nullptr;
    QPushButton* abort_ = nullptr;
};

// Runs the dialog modally over `owner` and gives what the save did.
SaveOutcome RunSaveDialog(QWidget* owner, VolumeContext* volume, const std::string& destination,
                          const std::vector<SaveItem>& items, bool recoveryMode);

}  // namespace nalo
