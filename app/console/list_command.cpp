#include "list_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>

#include "command_ids.h"
#include "command_line.h"
#include "directory_records.h"
#include "fs_query.h"
#include "language.h"
#include "list_export.h"
#include "list_command_line.h"
#include "path_volume.h"
#include "record_order.h"
#include "scan_worker.h"
#include "services.h"

namespace nalo {

namespace {

constexpr std::uint32_t kRootInode = 2;
// The tree's progress line is written again after this many entries.
constexpr std::size_t kProgressEntries = 256;

std::vector<FileRecord> RunScanWorker(VolumeContext* volume, std::uint32_t all, std::uint32_t& failureCode,
                                      bool showProgress, bool withFolders) {
    std::vector<FileRecord> records;
    ScanWorker worker;
    worker.setCompletionPause(0);
    worker.prepare(volume, nullptr, all, withFolders);
    QObject::connect(&worker, &ScanWorker::batchFound, [&records](const RecordBatch& batch) {
        std::move(batch->begin(), batch->end(), std::back_inserter(records));
    });
    QObject::connect(&worker, &ScanWorker::scanFailed, [&failureCode](quint32 code) { failureCode = code; });
    if (showProgress)
        QObject::connect(&worker, &ScanWorker::progress, [shown = -1](int percent, quint32 found) mutable {
            if (percent == shown) return;
            shown = percent;
            std::fprintf(stderr, "\rnalo: scanning %3d%%, %u found", percent, static_cast<unsigned>(found));
        });
    worker.run();
    return records;
}

std::string ErrorText(std::uint32_t code) { return ErrorBoxText(code).str(); }

// NTFS gives its creation time as the list's creation date; JFS its last status change.

int UsageError(const std::string& error) {
    std::fprintf(stderr, "nalo: %s\n%s", error.c_str(), UsageText().c_str());
    return kExitUsage;
}

bool WriteOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

// The files of an open volume as the list shows them in its first order: the scan's
// finds by inode, or the recovery tree below the root, folders first, each folder
// followed by its contents. `records` keeps the records the entries point into.
std::vector<ListedFile> ScanForList(VolumeContext* volume, bool recovery, std::uint32_t all, std::vector<FileRecord>& records,
                                    std::uint32_t& failureCode, bool showProgress, std::vector<UnreadFolder>& unread,
                                    bool ntfs) {
    std::vector<ListedFile> files;
    if (recovery) {
        auto read = [volume, ntfs](std::uint32_t directory) {
            std::uint32_t code = 0;
            std::vector<FileRecord> children = ReadDirectoryRecords(volume, directory, &code, ntfs);
            return DirectoryListing(std::move(children), code);
        };
        std::function<void(std::size_t)> progress;
        if (showProgress)
            progress = [](std::size_t count) {
                if (count % kProgressEntries == 0) std::fprintf(stderr, "\rnalo: %zu entries read", count);
            };
        std::vector<TreeRecord> tree = WalkTree(read, kRootInode, progress, &unread);
        records.clear();
        records.reserve(tree.size());
        for (TreeRecord& entry : tree) records.push_back(std::move(entry.record));
        for (std::size_t i = 0; i < tree.size(); ++i) files.push_back({&records[i], std::move(tree[i].path), false});
        if (showProgress) std::fprintf(stderr, "\rnalo: %zu entries read", files.size());
    } else {
        // Removed folders are listed on NTFS, whose records keep their parents.
        records = RunScanWorker(volume, all, failureCode, showProgress, ntfs);
        std::stable_sort(records.begin(), records.end(), [](const FileRecord& a, const FileRecord& b) {
            return CompareRecords(a, b, kSortInode, true) < 0;
        });
        for (const FileRecord& record : records) files.push_back({&record, record.fileName, true});
    }
    if (showProgress) std::fputc('\n', stderr);
    return files;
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
    std::vector<FileRecord> records;
    std::uint32_t failure = 0;
    std::vector<UnreadFolder> unread;
    const bool ntfs = IsNtfsVolume(line.volume, volume->partition);
    std::vector<ListedFile> files =
        ScanForList(volume.get(), line.recovery, DeletedScanMode(line.volume, volume->partition, line.deep), records,
                    failure, isatty(STDERR_FILENO) == 1, unread, ntfs);
    const CreationDate creation = ntfs ? CreationDate::Creation : CreationDate::StatusChange;
    JFSClose(volume.get());
    bool written = WriteOut(FormatList(line.format, files, creation));
    for (const UnreadFolder& folder : unread)
        std::fprintf(stderr, "nalo: the folder /%s could not be read whole: %s\n", folder.path.c_str(),
                     ErrorText(folder.code).c_str());
    if (failure != 0) {
        std::fprintf(stderr, "nalo: the scan of %s stopped: %s\n", line.volume.c_str(), ErrorText(failure).c_str());
        return 1;
    }
    if (!written) {
        std::fprintf(stderr, "nalo: cannot write the listing: %s\n", std::strerror(errno));
        return 1;
    }
    return unread.empty() ? 0 : 1;
}

}  // namespace nalo
