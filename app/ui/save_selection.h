// Command 103: saving what is selected in the list, with the destination asked for
// first (the save-as dialog for one file, the folder dialog otherwise), then the save
// progress dialog, then a summary of what could not be saved.
#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "copy_job.h"
#include "save_summary.h"
#include "volume_records.h"

class QWidget;

namespace nalo {

struct FileRecord;
class FileList;

// The list's side of a save.
struct SaveSource {
    VolumeContext* volume = nullptr;
    std::string drive;          // the volume path that was opened (empty for a partition)
    PartitionEntry partition{}; // the partition that was opened (disk number 0 for a path)
    bool recoveryMode = false;
    std::vector<SaveItem> selection;
};

// The questions and messages of a save; tests answer them without windows.
class SaveUi {
public:
    virtual ~SaveUi() = default;
    // The save-as dialog preset with a name: the full file name, or nothing.
    virtual std::optional<std::string> askSaveFile(const std::string& suggestedName) = 0;
    // The select folder dialog: the folder, or nothing. With `recreateFolders` it offers
    // to recreate the files' original folders (unchecked at first) and gives the answer there.
    virtual std::optional<std::string> askFolder(bool* recreateFolders) = 0;
    // A Yes/No question with the caption "MM_WARNING"; true for Yes.
    virtual bool askYesNo(const QString& text) = 0;
    // Runs the save progress dialog.
    virtual SaveOutcome runSave(VolumeContext* volume, const std::string& destination,
                                const std::vector<SaveItem>& items, bool recoveryMode) = 0;
    virtual void showError(std::uint32_t code) = 0;
    // The end of a save of several files or a tree: `text` says what was saved, and
    // `failures` lists, one a line, what was not.
    virtual void showSummary(const QString& text, const QString& failures, bool allSaved) = 0;
};

// The dialogs of the application over `owner`.
class DialogSaveUi : public SaveUi {
public:
    explicit DialogSaveUi(QWidget* owner) : owner_(owner) {}
    std::optional<std::string> askSaveFile(const std::string& suggestedName) override;
    std::optional<std::string> askFolder(bool* recreateFolders) override;
    bool askYesNo(const QString& text) override;
    SaveOutcome runSave(VolumeContext* volume, const std::string& destination, const std::vector<SaveItem>& items,
                        bool recoveryMode) override;
    void showError(std::uint32_t code) override;
    void showSummary(const QString& text, const QString& failures, bool allSaved) override;

private:
    QWidget* owner_;
};

// What command 103 does; nothing when the selection is empty or no volume is open.
// Gives the outcome of the save, or nothing when the user cancelled before it began.
std::optional<SaveOutcome> SaveSelection(const SaveSource& source, SaveUi& ui);

}  // namespace nalo

namespace nalo {

// Command 103 on the main window's list, with the application's dialogs.
void SaveListSelection(QWidget* owner, const FileList& list);

}  // namespace nalo
