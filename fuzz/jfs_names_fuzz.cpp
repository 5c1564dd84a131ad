// The names pass of the JFS reader's deleted-file scan: the patches reach the inline
// log's pages as well as the metadata, and each input runs the first batch of the scan
// (which gathers the names from the log and the directories) and asks the folder of
// each file it reports.
#include <cstdint>
#include <vector>

#include "diagnostics.h"
#include "jfs/directory.h"
#include "jfs/names_pass.h"
#include "jfs_reader.h"
#include "jfs_windows.h"
#include "reader_operations.h"

namespace {

fuzzing::PatchedVolume* volume = nullptr;
constexpr std::uint32_t kMostLogPages = 64;

// The log pages that hold anything: the patches go where the records are.
void AddLogWindows(fuzzing::PatchedVolume& v) {
    VolumeContext* context = v.fresh();
    if (jfs::Open(context, {false, false}) != 0) return;
    const jfs::Extent log = jfs::LoadReaderState(context).inlineLog;
    auto base = jfs::BlockAddress(context, log.address);
    jfs::Close(context);
    if (!log.present() || !base) return;
    const std::uint64_t pages = std::min<std::uint64_t>(std::uint64_t{log.length} * context->blockSize / 4096, 4096);
    std::uint32_t added = 0;
    for (std::uint64_t page = 1; page < pages && added < kMostLogPages; ++page) {
        const std::uint64_t at = *base + page * 4096;
        if (at + 4096 > v.image().size()) break;
        bool empty = true;
        for (std::uint64_t i = at; i < at + 4096 && empty; ++i) empty = v.image()[i] == 0;
        if (!empty) {
            v.addWindow(at, 4096);
            ++added;
        }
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
    VolumeContext* context = volume->fresh();
    if (jfs::Open(context, {false, false}) == 0) {
        std::vector<FileEntry> found(16);
        std::uint32_t count = 1 + op.length % 16;
        jfs::Find(context, found.data(), 2, &count, 0);
        for (std::uint32_t i = 0; i < count && i < found.size(); ++i) {
            char folder[1024];
            jfs::QueryFolder(context, found[i].inode, folder, 1 + (op.pick >> (i % 24)) % sizeof folder);
        }
    }
    jfs::Close(context);
    return 0;
}
