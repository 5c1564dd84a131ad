// The NTFS reader, fast: each input opens the patched volume and does one operation (list
// one directory, read a range, one batch of the record or deleted-file scan, one EA list,
// one copy, one folder query). The whole-tree walk is ntfs_reader_fuzz.
#include <cstdint>

#include "diagnostics.h"
#include "ntfs_reader.h"
#include "ntfs_windows.h"
#include "reader_operations.h"

namespace {

fuzzing::OperationTarget* target = nullptr;

std::uint32_t OpenBound(VolumeContext* context) {
    std::uint32_t code = ntfs::Open(context);
    ntfs::BindEntries(*context->binding);
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
    target = new fuzzing::OperationTarget(NALO_FUZZ_NTFS_IMAGE, fuzzing::FindNtfsWindows, OpenBound, {5, 0, true});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    target->run(data, size);
    return 0;
}
