#include "save_selection.h"

#include <sys/stat.h>

#include <QFileDialog>
#include <QMessageBox>
#include <algorithm>

#include "copy_plan.h"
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

// The summary box lists this many failures; the rest are under its details.
constexpr int kListedFailures = 12;

bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}


}  // namespace

SaveItem ItemOfRecord(const FileRecord& record) {
    SaveItem item;
    item.inode = static_cast<std::uint32_t>(record.inode);
    item.stream = record.stream;
    item.name = record.fileName;
    item.size = record.size;
    item.directory = record.isDirectory();
    item.times = FileTimes::Of(PreciseTime(record, RecordTime::Access), PreciseTime(record, RecordTime::Write));
    item.originalFolder = record.originalFolder;
    item.recoverable = record.isDirectory() ? 100 : record.recoverable;
    return item;
}

QString SummaryText(const SaveOutcome& outcome) {
    QString text = SummaryLine(outcome.saved, outcome.planned);
    if (!outcome.partial.empty()) {
        text += QLatin1Char('\n') + SaveText("FSP_PARTIAL");
        for (const PartialSave& saved : outcome.partial)
            text += QLatin1Char('\n') + Local8Bit(saved.path) + QStringLiteral(": ") +
                    QString::fromStdString(RecoverableText(saved.percent));
    }
    if (outcome.aborted) text += QLatin1Char('\n') + SaveText("FSP_ABORTED");
    return text;
}

QString FailureLines(const SaveOutcome& outcome) {
    QStringList lines;
    for (const SaveFailure& failure : outcome.failures) {
        QString line = Local8Bit(failure.path) + QStringLiteral(": ") + CodeText(failure.code);
        if (!failure.keptAs.empty()) line += QStringLiteral(" (") + KeptAsText(Local8Bit(failure.keptAs)) + QLatin1Char(')');
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// Whether the selection holds files another file took part of; once asked, those are
// saved in part (zeros where their data were taken) or, when the user says no, refused.
std::vector<SaveItem> AskAboutPartialCopies(const std::vector<SaveItem>& selection, SaveUi& ui) {
    std::vector<SaveItem> items = selection;
    auto partlyTaken = [](const SaveItem& item) {
        return !item.directory && item.recoverable > 0 && item.recoverable < 100;
    };
    if (std::none_of(items.begin(), items.end(), partlyTaken)) return items;
    const bool partial = ui.askYesNo(SaveText("MM_SAVE_PARTIAL"));
    for (SaveItem& item : items) item.partial = partial && partlyTaken(item);
    return items;
}

std::optional<SaveOutcome> SaveSelection(const SaveSource& source, SaveUi& ui) {
    if (source.volume == nullptr || source.selection.empty()) return std::nullopt;
    const std::vector<dev_t> devices = VolumeDevices(source.drive, source.partition);
    auto sameDriveAgain = [&](const std::string& destination) {
        return DestinationOnVolume(destination, devices) && ui.askYesNo(SaveText("MM_SAME_DRIVE"));
    };
    const std::vector<SaveItem> selection = AskAboutPartialCopies(source.selection, ui);
    if (KindOf(selection) == SaveKind::SingleFile) {
        const SaveItem& item = selection.front();
        std::optional<std::string> path;
        do {
            const std::string name = SafeComponentName(item.name);
            path = ui.askSaveFile(item.partial ? PartialName(name) : name);
            if (!path || path->empty()) return std::nullopt;
            if (Exists(*path) && !ui.askYesNo(AlreadyExistsText(Local8Bit(*path)))) return std::nullopt;
        } while (sameDriveAgain(*path));
        SaveOutcome outcome = ui.runSave(source.volume, *path, selection, source.recoveryMode);
        if (!outcome.failures.empty() && outcome.failures.front().code != JTE_CANCELLED)
            ui.showError(outcome.failures.front().code);
        if (!outcome.partial.empty()) ui.showSummary(SummaryText(outcome), FailureLines(outcome), false);
        return outcome;
    }
    // Several files whose folders are known may go into those folders again, when asked.
    const bool foldersKnown =
        KindOf(selection) == SaveKind::Several &&
        std::any_of(selection.begin(), selection.end(), [](const SaveItem& item) { return !item.originalFolder.empty(); });
    bool recreateFolders = false;
    std::optional<std::string> folder;
    do {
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

void SaveListSelection(QWidget* owner, const FileList& list) {
    SaveSource source;
    source.volume = list.volume();
    if (source.volume == nullptr) return;
    source.partition = source.volume->partition;
    if (source.partition.diskNumber == 0) source.drive = list.volumeName();
    source.recoveryMode = !list.undeleteMode();
    for (const FileRecord* record : list.selectedRecords()) source.selection.push_back(ItemOfRecord(*record));
    DialogSaveUi ui(owner);
    SaveSelection(source, ui);
}

std::optional<std::string> DialogSaveUi::askSaveFile(const std::string& suggestedName) {
    QString path = QFileDialog::getSaveFileName(owner_, QString(), Local8Bit(suggestedName), QString(), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return std::nullopt;
    return path.toLocal8Bit().toStdString();
}

std::optional<std::string> DialogSaveUi::askFolder(bool* recreateFolders) {
    // The dialog opens where the last save of this run went.
    static std::string lastFolder;
    std::string folder = lastFolder;
    if (!SelectFolder(owner_, folder, recreateFolders)) return std::nullopt;
    lastFolder = folder;
    return folder;
}

bool DialogSaveUi::askYesNo(const QString& text) {
    return QMessageBox::question(owner_, SaveText("MM_WARNING"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

SaveOutcome DialogSaveUi::runSave(VolumeContext* volume, const std::string& destination,
                                  const std::vector<SaveItem>& items, bool recoveryMode) {
    return RunSaveDialog(owner_, volume, destination, items, recoveryMode);
}

void DialogSaveUi::showError(std::uint32_t code) { ShowErrorBox(code); }

std::unique_ptr<QMessageBox> SummaryBox(QWidget* owner, const QString& text, const QString& failures, bool allSaved) {
    auto box = std::make_unique<QMessageBox>(allSaved ? QMessageBox::Information : QMessageBox::Warning,
                                             SaveText("FSP_PROGRESS"), text, QMessageBox::Ok, owner);
    QStringList lines = failures.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty()) {
        QStringList shown = lines.mid(0, kListedFailures);
        if (lines.size() > kListedFailures) shown << QStringLiteral("...");
        box->setInformativeText(SaveText("FSP_NOT_SAVED") + QLatin1Char('\n') + shown.join(QLatin1Char('\n')));
        if (lines.size() > kListedFailures) box->setDetailedText(failures);
    }
    return box;
}

void DialogSaveUi::showSummary(const QString& text, const QString& failures, bool allSaved) {
    SummaryBox(owner_, text, failures, allSaved)->exec();
}

}  // namespace nalo
