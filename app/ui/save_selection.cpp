/*
 * Takes the list's selection through the questions, the save and the report. SaveListSelection
 * gathers the source; SaveSelection settles partial copies and hands over to the path for a single
 * file or the one for a folder. Questions, messages and the save itself go through SaveUi, so the
 * flow does not depend on widgets; DialogSaveUi answers with Qt's dialogs. An empty result means
 * that there was nothing to save or the user backed out.
 */
#include "save_selection.h"

#include <sys/stat.h>

#include <QFileDialog>
#include <QMessageBox>
#include <algorithm>
#include <functional>

#include "deleted_scan.h"
#include "destination_volume.h"
#include "saved_names.h"
#include "file_list.h"
#include "qt_text.h"
#include "file_record.h"
#include "progress_dialog.h"
#include "result_codes.h"
#include "save_texts.h"
#include "select_folder_dialog.h"
#include "translate.h"

namespace nalo {

namespace {

using SameDriveQuestion = std::function<bool(const std::string& destination)>;

// lstat does not follow a symbolic link, so a link whose target is gone still counts as existing.
// A failure of any kind, such as a folder that may not be searched, counts as not existing.
bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

}  // namespace

// Whether the selection holds files another file took part of; once asked, those are
// saved in part (zeros where their data were taken) or, when the user says no, refused.
std::vector<SaveItem> AskAboutPartialCopies(const std::vector<SaveItem>& selection, SaveUi& ui) {
    std::vector<SaveItem> items = selection;
    auto partlyTaken = [](const SaveItem& item) {
        // Only 1 to 99 percent counts as partly taken: 0 and 100 raise no question.
        return !item.directory && item.recoverable > 0 && item.recoverable < 100;
    };
    if (std::none_of(items.begin(), items.end(), partlyTaken)) return items;
    const bool partial = ui.askYesNo(SaveText("MM_SAVE_PARTIAL"));
    // An item at 60 becomes partial after a yes and stays in the list, not partial, after a no.
    // Items at 0 or 100 and directories get false with either answer.
    for (SaveItem& item : items) item.partial = partial && partlyTaken(item);
    return items;
}

// One file: the save-as dialog, the questions about an existing file and the volume's
// own drive, the save, and an error box for a failure (a summary for a partial copy).
std::optional<SaveOutcome> SaveSingleFile(const SaveSource& source, const std::vector<SaveItem>& selection,
                                          SaveUi& ui, const SameDriveQuestion& sameDriveAgain) {
    // The selection must not be empty; SaveSelection has checked that before it calls.
    const SaveItem& item = selection.front();
    if (item.link) {
        // Nothing to ask: a link is not saved.
        SaveOutcome outcome;
        outcome.links.push_back(SafeComponentName(item.name));
        ui.showSummary(SummaryText(outcome), FailureLines(outcome), false);
        return outcome;
    }
    std::optional<std::string> path;
    do {
        const std::string name = SafeComponentName(item.name);
        // The suggested name shows a partial copy, so the question about partial copies has to be
        // settled before this dialog.
        path = ui.askSaveFile(item.partial ? PartialName(name) : name);
        if (!path || path->empty()) return std::nullopt;
        // A no here ends the save and does not bring the file dialog back; only the question about
        // the same drive does that.
        if (Exists(*path) && !ui.askYesNo(AlreadyExistsText(Local8Bit(*path)))) return std::nullopt;
    } while (sameDriveAgain(*path));
    SaveOutcome outcome = ui.runSave(source.volume, *path, selection, source.recoveryMode);
    // There is one file, so the first failure is the one to show. A cancelled save gets no error
    // box, as the user ended it.
    if (!outcome.failures.empty() && outcome.failures.front().code != JTE_CANCELLED)
        ui.showError(outcome.failures.front().code);
    if (!outcome.partial.empty()) ui.showSummary(SummaryText(outcome), FailureLines(outcome), false);
    return outcome;
}

// Several files or a tree: the folder dialog (with the offer to recreate the original
// folders when they are known), the save, and the summary.
std::optional<SaveOutcome> SaveIntoFolder(const SaveSource& source, const std::vector<SaveItem>& selection,
                                          SaveUi& ui, const SameDriveQuestion& sameDriveAgain) {
    // Recreating folders is offered when at least one of several items knows its original folder;
    // items without one do not prevent the offer.
    const bool foldersKnown =
        KindOf(selection) == SaveKind::Several &&
        std::any_of(selection.begin(), selection.end(), [](const SaveItem& item) { return !item.originalFolder.empty(); });
    bool recreateFolders = false;
    std::optional<std::string> folder;
    do {
        // Null means there is nothing to offer; recreateFolders then stays false and the original
        // folders are cleared below. The answer is kept when the dialog comes up again for another
        // folder.
        folder = ui.askFolder(foldersKnown ? &recreateFolders : nullptr);
        if (!folder || folder->empty()) return std::nullopt;
    } while (sameDriveAgain(*folder));
    std::vector<SaveItem> items = selection;
    if (!recreateFolders)
        for (SaveItem& item : items) item.originalFolder.clear();
    SaveOutcome outcome = ui.runSave(source.volume, *folder, items, source.recoveryMode);
    ui.showSummary(SummaryText(outcome), FailureLines(outcome), outcome.complete());
    return outcome;
}

std::optional<SaveOutcome> SaveSelection(const SaveSource& source, SaveUi& ui) {
    if (source.volume == nullptr || source.selection.empty()) return std::nullopt;
    // Looked up once, because the loops that ask for a destination may test several against the
    // same devices.
    const std::vector<dev_t> devices = VolumeDevices(source.drive, source.partition);
    // True means that the user wants to choose again: the destination lies on the volume being
    // read and the answer was yes. A no accepts the destination as it is, and one on another
    // device raises no question at all.
    const SameDriveQuestion sameDriveAgain = [&](const std::string& destination) {
        return DestinationOnVolume(destination, devices) && ui.askYesNo(SaveText("MM_SAME_DRIVE"));
    };
    std::vector<SaveItem> selection = AskAboutPartialCopies(source.selection, ui);
    const bool ntfs = IsNtfsVolume(source.drive, source.partition);
    // The items come from one volume, so a single lookup serves them all.
    for (SaveItem& item : selection) item.onNtfs = ntfs;
    if (KindOf(selection) == SaveKind::SingleFile) return SaveSingleFile(source, selection, ui, sameDriveAgain);
    return SaveIntoFolder(source, selection, ui, sameDriveAgain);
}

void SaveListSelection(QWidget* owner, const FileList& list) {
    SaveSource source;
    source.volume = list.volume();
    if (source.volume == nullptr) return;
    source.partition = source.volume->partition;
    // Disk number 0 stands for a volume opened by its path, which then identifies it. For a
    // partition of a physical disk the drive stays empty and the partition's own fields say where
    // it is.
    if (source.partition.diskNumber == 0) source.drive = list.volumeName();
    source.recoveryMode = !list.undeleteMode();
    for (const FileRecord* record : list.selectedRecords()) source.selection.push_back(ItemOfRecord(*record));
    DialogSaveUi ui(owner);
    // The outcome can be dropped here because the user interface has already shown it.
    SaveSelection(source, ui);
}

std::optional<std::string> DialogSaveUi::askSaveFile(const std::string& suggestedName) {
    // SaveSingleFile asks about an existing file itself; without this option the user would be
    // asked twice.
    QString path = QFileDialog::getSaveFileName(owner_, QString(), Local8Bit(suggestedName), QString(), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return std::nullopt;
    return path.toLocal8Bit().toStdString();
}

std::optional<std::string> DialogSaveUi::askFolder(bool* recreateFolders) {
    // The dialog opens where the last save went, in this run or an earlier one.
    std::string folder;
    if (!SelectFolder(owner_, folder, recreateFolders)) return std::nullopt;
    return folder;
}

bool DialogSaveUi::askYesNo(const QString& text) {
    // Any result other than Yes counts as no.
    return QMessageBox::question(owner_, SaveText("MM_WARNING"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

SaveOutcome DialogSaveUi::runSave(VolumeContext* volume, const std::string& destination,
                                  const std::vector<SaveItem>& items, bool recoveryMode) {
    return RunSaveDialog(owner_, volume, destination, items, recoveryMode);
}

void DialogSaveUi::showError(std::uint32_t code) { ShowErrorBox(code); }

void DialogSaveUi::showSummary(const QString& text, const QString& failures, bool allSaved) {
    SummaryBox(owner_, text, failures, allSaved)->exec();
}

}  // namespace nalo
