#include "list_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>

#include "command_line.h"
#include "directory_records.h"
#include "fs_query.h"
#include "language.h"
#include "list_export.h"
#include "list_command_line.h"
#include "path_volume.h"
#include "record_order.h"
#include "deleted_scan.h"
#include "device_file.h"
#include "services.h"
#include "volume_notice.h"

namespace nalo {

namespace {

// The tree's progress line is written again after this many entries.
constexpr std::size_t kProgressEntries = 256;
constexpr std::size_t kOutputBuffer = 64 * 1024;

std::string ErrorText(std::uint32_t code) { return ErrorBoxText(code).str(); }

// NTFS gives its creation time as the list's creation date; JFS its last status change.

int UsageError(const std::string& error) {
    std::fprintf(stderr, "nalo: %s\n%s", error.c_str(), UsageText().c_str());
    return kExitUsage;
}

// The listing written as its files are met, in writes of kOutputBuffer bytes; after a
// failed write nothing more is tried.
class ListOutput {
public:
    ListOutput(ListFormat format, CreationDate creation) : format_(format), writer_(format, creation) {
        pending_.reserve(2 * kOutputBuffer);
        pending_ = ListHead(format_);
    }
    void add(const FileRecord& record, std::string_view name, bool deleted) {
        writer_.append(pending_, record, name, deleted, first_);
        first_ = false;
        if (pending_.size() >= kOutputBuffer) flush();
    }
    // The tail and the last bytes out; whether everything was written.
    bool finish() {
        pending_ += ListTail(format_);
        flush();
        return ok_;
    }
    // The system's error of the failed write.
    int error() const { return error_; }

private:
    void flush() {
        if (ok_ && platform::WriteAll(STDOUT_FILENO, pending_.data(), pending_.size()) != 0) {
            ok_ = false;
            error_ = errno;
        }
        pending_.clear();
    }

    ListFormat format_;
    ListWriter writer_;
    std::string pending_;
    bool first_ = true;
    bool ok_ = true;
    int error_ = 0;
};

// The recovery tree below the root, folders first, each folder followed by its
// contents, written entry by entry.
// On NTFS the root's listing leaves out the volume's own files, as the window's tree does.
void ListTree(VolumeContext* volume, bool ntfs, ListOutput& output, bool showProgress, std::vector<UnreadFolder>& unread) {
    std::size_t count = 0;
    StreamTree(VolumeFolders(volume, ntfs), kRootInode, [&](const std::string& path, FileRecord& record) {
        output.add(record, path, false);
        if (showProgress && ++count % kProgressEntries == 0) std::fprintf(stderr, "\rnalo: %zu entries read", count);
    }, &unread);
    if (showProgress) std::fprintf(stderr, "\rnalo: %zu entries read", count);
}

void ShowScanProgress(const VolumeContext* volume, std::uint32_t all, std::uint32_t reached, std::size_t found,
                      int& shown) {
    const double limit = static_cast<double>(volume->inodeLimit);
    double percent = limit == 0 ? 0.0 : reached / limit * 100.0;
    if (all == kDeepScanMode) percent = 50.0 + percent / 2;
    const int whole = static_cast<int>(std::clamp(percent, 0.0, 100.0));
    if (whole == shown) return;
    shown = whole;
    std::fprintf(stderr, "\rnalo: scanning %3d%%, %zu found", whole, found);
}

// The scan's finds by inode, written batch by batch: the readers hand them out in
// rising inode order, each batch from the inode after the last one.
std::uint32_t ListDeleted(VolumeContext* volume, std::uint32_t all, bool withFolders, ListOutput& output,
                          bool showProgress) {
    std::size_t found = 0;
    int shown = -1;
    std::uint32_t code = ScanDeletedFiles(volume, all, [&](std::vector<ScannedEntry>& batch, std::uint32_t reached) {
        std::stable_sort(batch.begin(), batch.end(), [](const ScannedEntry& a, const ScannedEntry& b) {
            return CompareRecords(a.record, b.record, SortKey::Inode, true) < 0;
        });
        for (const ScannedEntry& scanned : batch) output.add(scanned.record, scanned.record.fileName, true);
        found += batch.size();
        if (showProgress) ShowScanProgress(volume, all, reached, found, shown);
        return true;
    }, withFolders);
    if (showProgress && code == 0) ShowScanProgress(volume, all, volume->inodeLimit, found, shown);
    return code == JTE_CANCELLED ? 0 : code;
}

}  // namespace

int ReportOpenFailure(const std::string& path, const tessel::PathVolumeResult& opened) {
    if (opened.wholeDisk) {
        std::fprintf(stderr, "nalo: %s", opened.message.c_str());
        return kExitUsage;
    }
    if (!opened.message.empty()) std::fprintf(stderr, "nalo: %s\n", opened.message.c_str());
    else std::fprintf(stderr, "nalo: cannot open %s: %s\n", path.c_str(), ErrorText(opened.code).c_str());
    return kExitFailure;
}

void PrepareCommandRun() {
    std::setlocale(LC_ALL, "");  // names come in the locale's code page, as in the window

    AppEnvironment environment;
    environment.programDirectory = RunningProgramDirectory();
    LanguageSetup setup = ApplicationLanguageSetup(environment);
    setup.defaultFileMissing = [](const std::string& path) {
        std::fprintf(stderr, "nalo: default language file \"%s\" not found\n", path.c_str());
        std::exit(1);
    };
    LoadLanguages(setup);
    // The readers' diagnostic lines would mix with what the command writes.
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
}

int RunListCommand(const std::vector<std::string>& arguments) {
    ListCommandLine line = ParseListCommandLine(arguments);
    if (!line.error.empty()) return UsageError(line.error);
    if (line.help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitSuccess;
    }
    if (line.version) {
        std::fputs(VersionText().c_str(), stdout);
        return kExitSuccess;
    }
    PrepareCommandRun();

    auto volume = std::make_unique<VolumeContext>();
    std::memset(volume.get(), 0, sizeof(VolumeContext));
    tessel::PathVolumeResult opened = tessel::OpenPathVolume(line.volume, line.partition, volume.get());
    if (opened.code != 0) {
        JFSClose(volume.get());
        return ReportOpenFailure(line.volume, opened);
    }
    if (auto notice = ShortVolumeNotice(volume.get()))
        std::fprintf(stderr, "nalo: %s: %s\n", line.volume.c_str(), notice->c_str());
    std::uint32_t failure = 0;
    std::vector<UnreadFolder> unread;
    const bool ntfs = IsNtfsVolume(line.volume, volume->partition);
    const bool showProgress = isatty(STDERR_FILENO) == 1;
    ListOutput output(line.format, ntfs ? CreationDate::Creation : CreationDate::StatusChange);
    if (line.recovery)
        ListTree(volume.get(), ntfs, output, showProgress, unread);
    else
        failure = ListDeleted(volume.get(), DeletedScanMode(line.volume, volume->partition, line.deep), ntfs, output,
                              showProgress);
    if (showProgress) std::fputc('\n', stderr);
    JFSClose(volume.get());
    bool written = output.finish();
    for (const UnreadFolder& folder : unread)
        std::fprintf(stderr, "nalo: the folder /%s could not be read whole: %s\n", folder.path.c_str(),
                     ErrorText(folder.code).c_str());
    if (failure != 0) {
        std::fprintf(stderr, "nalo: the scan of %s stopped: %s\n", line.volume.c_str(), ErrorText(failure).c_str());
        return 1;
    }
    if (!written) {
        std::fprintf(stderr, "nalo: cannot write the listing: %s\n", std::strerror(output.error()));
        return 1;
    }
    return unread.empty() ? 0 : 1;
}

}  // namespace nalo
