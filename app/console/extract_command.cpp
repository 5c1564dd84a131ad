/*
 * Runs nalo's extraction without a window: it opens a volume, copies deleted files or the
 * directory tree into a folder and returns an exit code. RunExtractCommand keeps a fixed order:
 * parse, choose the partition, open the volume, settle the destination, then Extract. Extract
 * gathers a list of SaveItem through DeletedItems or TreeItems, hands it to a CopyJob and reports
 * the outcome. What is printed here goes to stderr, except the help and version texts, which go to
 * stdout.
 */
#include "extract_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <cstdio>
#include <cstring>
#include <memory>

#include "command_line.h"
#include "copy_job.h"
#include "destination_volume.h"
#include "deleted_scan.h"
#include "directory_records.h"
#include "extract_command_line.h"
#include "codes.h"
#include "language.h"
#include "list_command.h"
#include "save_selection.h"
#include "path_volume.h"
#include "text_format.h"
#include "volume_notice.h"

namespace nalo {

namespace {

// Closes the context before freeing it. The pointer owns the context before JFSOpen is called, so
// JFSClose also runs when the open has failed.
struct VolumeCloser {
    void operator()(VolumeContext* volume) const {
        JFSClose(volume);
        delete volume;
    }
};

std::string ErrorText(std::uint32_t code) { return ErrorBoxText(code).str(); }

int CannotStart(const std::string& text) {
    std::fprintf(stderr, "nalo: %s\n", text.c_str());
    return kExtractCannotStart;
}

// The destination folder, made when it is not there yet (its parent must be).
std::uint32_t PrepareDestination(const std::string& folder) {
    // stat follows links, so a link to a folder will do. mkdir makes one level only, with its mode
    // cut by the umask, and a failure is turned into a code that ErrorText can show.
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0) return S_ISDIR(status.st_mode) ? 0 : 3;
    return mkdir(folder.c_str(), 0777) == 0 ? 0 : platform::CodeFromErrno(errno);
}

// Collects the matching files batch by batch. When the scan fails midway the items found until
// then are still returned; failure carries the code, and Extract copies the items before it
// reports the run as not whole.
std::vector<SaveItem> DeletedItems(VolumeContext* volume, const ExtractCommandLine& line, std::uint32_t& failure) {
    std::vector<SaveItem> items;
    const std::uint32_t all = DeletedScanMode(line.volume, volume->partition, line.deep);
    const bool progress = isatty(STDERR_FILENO) == 1;
    failure = ScanDeletedFiles(volume, all, [&](std::vector<ScannedEntry>& batch, std::uint32_t) {
        for (const ScannedEntry& scanned : batch)
            if (line.only.empty() || MatchesOnly(line.only, scanned.record.originalFolder, scanned.record.fileName))
                items.push_back(ItemOfRecord(scanned.record));
        // The carriage return makes each count overwrite the last, which only suits a terminal.
        // The number is that of the matches, not of all entries scanned.
        if (progress) std::fprintf(stderr, "\rnalo: scanning, %zu found", items.size());
        return true;
    });
    if (progress) std::fputc('\n', stderr);
    return items;
}

// The whole tree as one folder to copy, or the files below it that match --only, each
// in its folder; `unread` gets the folders the walk could not read whole.
std::vector<SaveItem> TreeItems(VolumeContext* volume, const ExtractCommandLine& line, std::vector<UnreadFolder>& unread) {
    if (line.only.empty()) {
        // The root alone stands for the whole tree, so no walk is made here and unread stays
        // empty.
        SaveItem root;
        root.inode = kRootInode;
        root.directory = true;
        root.onNtfs = IsNtfsVolume(line.volume, volume->partition);
        return {root};
    }
    const bool ntfs = IsNtfsVolume(line.volume, volume->partition);
    std::vector<SaveItem> items;
    StreamTree(VolumeFolders(volume, ntfs), kRootInode, [&](const std::string& path, FileRecord& record) {
        if (record.isDirectory()) return;
        const std::size_t slash = path.rfind('/');
        // The path has no leading slash: "docs/a/b.txt" gives the folder "/docs/a", and "b.txt" in
        // the root gives an empty one.
        const std::string folder = slash == std::string::npos ? std::string() : "/" + path.substr(0, slash);
        if (!MatchesOnly(line.only, folder, record.fileName)) return;
        SaveItem item = ItemOfRecord(record);
        item.originalFolder = folder;
        items.push_back(item);
    }, &unread);
    return items;
}

// Writes no line end, so each call overwrites the last; Extract adds one after the copy.
void ShowProgress(std::uint32_t inode, std::uint32_t index, std::uint32_t total) {
    std::fprintf(stderr, "\r%s", FormatText("FSP_SAVING", {inode, index, total}).str().c_str());
}

void ShowSummary(const SaveOutcome& outcome) {
    std::fprintf(stderr, "nalo: %s\n", FormatText("FSP_SUMMARY", {outcome.saved, outcome.planned}).str().c_str());
    if (outcome.linksMade != 0) std::fprintf(stderr, "nalo: %s\n", FormatText("FSP_LINKS_MADE", {outcome.linksMade}).str().c_str());
    if (outcome.aborted) std::fprintf(stderr, "nalo: %s\n", GetTextCopy("FSP_ABORTED").c_str());
    // Links that were not saved count too, so the heading appears for them even without failures.
    if (outcome.failures.empty() && outcome.links.empty()) return;
    std::fprintf(stderr, "nalo: %s\n", GetTextCopy("FSP_NOT_SAVED").c_str());
    for (const std::string& link : outcome.links)
        std::fprintf(stderr, "  %s: %s\n", link.c_str(), GetTextCopy("FSP_LINK_NOT_SAVED").c_str());
    for (const SaveFailure& failure : outcome.failures) {
        std::string line = failure.path + ": " + ErrorText(failure.code);
        if (!failure.keptAs.empty()) line += " (" + FormatText("FSP_KEPT_AS", {failure.keptAs}).str() + ")";
        std::fprintf(stderr, "  %s\n", line.c_str());
    }
}

// The destination, made when missing and never on the volume being read (writing there
// could overwrite the very files to recover); 0, or the exit code.
int UseDestination(const std::string& folder, const std::string& drive, const PartitionEntry& partition) {
    struct stat status {};
    // Noted before PrepareDestination, so that a folder made only for this run can be taken away
    // again when it is refused.
    const bool existed = stat(folder.c_str(), &status) == 0;
    if (std::uint32_t code = PrepareDestination(folder))
        return CannotStart("cannot use the folder " + folder + ": " + ErrorText(code));
    if (!DestinationOnVolume(folder, VolumeDevices(partition.diskNumber == 0 ? drive : std::string(), partition)))
        return 0;
    if (!existed) rmdir(folder.c_str());
    return CannotStart("the folder " + folder + " lies on the volume being read: writing there may overwrite the very files to recover");
}

// What the list holds, copied into the destination, and the summary; the exit code.
int Extract(VolumeContext* volume, const ExtractCommandLine& line) {
    std::uint32_t scanFailure = 0;
    std::vector<UnreadFolder> unread;
    // A run uses one of the two sources, so at most one of unread and scanFailure gets set.
    std::vector<SaveItem> items =
        line.recovery ? TreeItems(volume, line, unread) : DeletedItems(volume, line, scanFailure);
    SaveOutcome outcome;
    // With nothing to copy no CopyJob is made, and the summary shows an untouched SaveOutcome.
    if (!items.empty()) {
        CopyJob job(volume, 0, line.destination, std::move(items), line.recovery);
        if (isatty(STDERR_FILENO) == 1) job.setObserver({ShowProgress, {}});
        outcome = job.CopyFiles();
        if (isatty(STDERR_FILENO) == 1) std::fputc('\n', stderr);
    }
    ShowSummary(outcome);
    for (const UnreadFolder& folder : unread)
        std::fprintf(stderr, "nalo: the folder /%s could not be read whole: %s\n", folder.path.c_str(),
                     ErrorText(folder.code).c_str());
    // Copying all that was found is not enough for kExtractWhole: the walk or the scan must also
    // have reached its end without a failure.
    if (!unread.empty()) return kExtractNotWhole;
    if (scanFailure != 0) {
        std::fprintf(stderr, "nalo: the scan of %s stopped: %s\n", line.volume.c_str(), ErrorText(scanFailure).c_str());
        return kExtractNotWhole;
    }
    return outcome.complete() && outcome.saved == outcome.planned ? kExtractWhole : kExtractNotWhole;
}

}  // namespace

int RunExtractCommand(const std::vector<std::string>& arguments) {
    ExtractCommandLine line = ParseExtractCommandLine(arguments);
    if (!line.error.empty()) {
        std::fprintf(stderr, "nalo: %s\n%s", line.error.c_str(), UsageText().c_str());
        return kExtractUsage;
    }
    if (line.help || line.version) {
        std::fputs((line.help ? UsageText() : VersionText()).c_str(), stdout);
        return kExtractWhole;
    }
    PrepareCommandRun();
    PartitionEntry partition{};
    tessel::PathVolumeResult chosen = tessel::ChoosePathVolume(line.volume, line.partition, partition);
    if (chosen.code != 0) return ReportOpenFailure(line.volume, chosen);
    std::unique_ptr<VolumeContext, VolumeCloser> volume(new VolumeContext{});
    // The partition goes into the context before JFSOpen gets it; DeletedItems and TreeItems read
    // it from there later.
    volume->partition = partition;
    if (std::uint32_t code = JFSOpen(line.volume.c_str(), volume.get()))
        return CannotStart("cannot open " + line.volume + ": " + ErrorText(code));
    const std::optional<std::string> shortNotice = ShortVolumeNotice(volume.get());
    if (shortNotice) std::fprintf(stderr, "nalo: %s: %s\n", line.volume.c_str(), shortNotice->c_str());
    // Comes after the open, so that a volume that cannot be opened leaves no new folder behind.
    if (int code = UseDestination(line.destination, line.volume, partition)) return code;
    const int code = Extract(volume.get(), line);
    // What the missing part of a cut-short volume held was not given back, whatever was found.
    return code == kExtractWhole && shortNotice ? kExtractNotWhole : code;
}

}  // namespace nalo
