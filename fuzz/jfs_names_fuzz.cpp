// The names pass of the JFS reader's deleted-file scan. Most inputs run it on a few pages
// of the inline log (where the window begins and how many pages it holds are the input's
// choice), so each run is short, then ask the folder of every name it gave; one input in
// 32 runs the first batch of the scan itself and asks the reader for the folders, on a
// log the volume says is a few pages long, whatever the patches write there, those pages
// being a window of the whole log as well (the pass of the whole log is jfs_reader_fuzz's).
// The patches reach the log's record pages as well as the metadata.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "deleted_names.h"
#include "diagnostics.h"
#include "jfs/directory.h"
#include "jfs/names_pass.h"
#include "jfs_reader.h"
#include "jfs_windows.h"
#include "log_records.h"
#include "reader_operations.h"

namespace {

fuzzing::PatchedVolume* volume = nullptr;
constexpr std::uint32_t kMostLogPages = 128;
constexpr std::uint32_t kMostWindowPages = 8;
std::uint32_t wholeLogPages = 0;
std::uint64_t logAt = 0;
std::uint64_t logSizeAt = 0;  // of the log superblock's page count, 0 with no log

// The log superblock and the pages that hold records: the patches go where the records
// are. The volume's log is then said to end after its first window's length.
void AddLogWindows(fuzzing::PatchedVolume& v) {
    VolumeContext* context = v.fresh();
    if (jfs::Open(context, {false, false}) != 0) return;
    wholeLogPages = jfs::NamesSourceOf(context).logPages;
    auto logStart = jfs::BlockAddress(context, jfs::LoadReaderState(context).inlineLog.address);
    jfs::Close(context);
    if (wholeLogPages == 0 || !logStart) return;
    const std::uint64_t base = logAt = *logStart;
    const std::uint32_t pages = std::min(wholeLogPages, kMostLogPages);
    v.addWindow(base + 4096, 4096);
    logSizeAt = base + 4096 + jfs::LogSuperblock::kPagesAt;
    v.setPristine(logSizeAt, 2 + kMostWindowPages);
    for (std::uint64_t i = 1; i < 4; ++i) v.setPristine(base + 4096 + jfs::LogSuperblock::kPagesAt + i, 0);
    for (std::uint32_t page = 2; page < pages; ++page) {
        const std::uint64_t at = base + std::uint64_t{page} * 4096;
        if (at + 4096 > v.image().size()) break;
        const platform::ByteView logPage(v.image().data() + at, 4096);
        if (logPage.u16(jfs::LogPage::kEndOfRecordsAt) > jfs::LogPage::kHeaderSize) v.addWindow(at, 4096);
    }
}

// The pass over `count` pages of the whole log from `first` on, read as if they were all of it.
jfs::NamesSource LogWindow(jfs::NamesSource source, std::uint32_t first, std::uint32_t count) {
    if (source.logPages == 0 || wholeLogPages <= 2) return source;  // no log, or a damaged one
    source.logPages = wholeLogPages;
    first = 2 + first % (source.logPages - 2);
    count = std::min(1 + count % kMostWindowPages, source.logPages - first);
    source.readLogPage = [whole = source.readLogPage, first](std::uint32_t index, std::uint32_t n, std::uint8_t* pages) {
        return whole(first + index - 2, n, pages);
    };
    source.logPages = 2 + count;
    return source;
}

void RunWindowedPass(VolumeContext* context, const fuzzing::Operation& op) {
    const jfs::NamesSource source = LogWindow(jfs::NamesSourceOf(context), op.position, op.length);
    const auto names = jfs::CollectDeletedNames(source);
    int asked = 0;
    for (const auto& [inode, name] : names) {
        if (++asked > 8) break;
        jfs::FolderPath(name.directory, names, source);
    }
}

void RunScanBatch(VolumeContext* context, const fuzzing::Operation& op) {
    std::vector<FileEntry> found(16);
    std::uint32_t count = 1 + op.length % 16;
    jfs::Find(context, found.data(), 2, &count, 0);
    for (std::uint32_t i = 0; i < count && i < found.size(); ++i) {
        char folder[1024];
        jfs::QueryFolder(context, found[i].inode, folder, 1 + (op.pick >> (i % 24)) % sizeof folder);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
    volume = new fuzzing::PatchedVolume(fuzzing::LoadImage(NALO_FUZZ_JFS_OS2_IMAGE));
    AddLogWindows(*volume);
    fuzzing::FindJfsWindows(*volume);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Operation op = fuzzing::TakeOperation(data, size);
    volume->apply(data, size);
    const bool scanBatch = op.flags % 32 == 31;
    if (scanBatch && logSizeAt != 0 && wholeLogPages > 2 + kMostWindowPages) {
        volume->unpatch(logSizeAt, 4);
        const std::uint64_t first = 2 + op.position % (wholeLogPages - 1 - kMostWindowPages);
        volume->showElsewhere(logAt + 2 * 4096, logAt + first * 4096, kMostWindowPages * 4096);
    } else {
        volume->showElsewhere(0, 0, 0);
    }
    VolumeContext* context = volume->fresh();
    if (jfs::Open(context, {false, false}) == 0) {
        if (scanBatch)
            RunScanBatch(context, op);
        else
            RunWindowedPass(context, op);
    }
    jfs::Close(context);
    return 0;
}
