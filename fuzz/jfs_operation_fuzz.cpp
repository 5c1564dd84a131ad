// The JFS reader, fast: each input opens the patched volume and does one operation (list
// one directory, read a range, one batch of the inode scan, one EA list, one copy). The
// whole-tree walk is jfs_reader_fuzz; the names pass of deleted files (the log and the
// directories) is jfs_names_fuzz.
#include <cstdint>

#include "diagnostics.h"
#include "jfs_reader.h"
#include "jfs_windows.h"
#include "reader_operations.h"

namespace {

fuzzing::OperationTarget* target = nullptr;

std::uint32_t OpenBound(VolumeContext* context) {
    std::uint32_t code = jfs::Open(context, {false, false});
    jfs::BindEntries(*context->binding);
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
    // Scans start past the root: from the first inodes on they run the names pass.
    target = new fuzzing::OperationTarget(NALO_FUZZ_JFS_OS2_IMAGE, fuzzing::FindJfsWindows, OpenBound, {2, 3, false});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    target->run(data, size);
    return 0;
}
