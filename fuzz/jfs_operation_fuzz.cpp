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

fuzzing::PatchedVolume* volume = nullptr;
fuzzing::Catalogue* catalogue = nullptr;
int output = -1;
constexpr std::uint32_t kRootInode = 2;
constexpr fuzzing::OperationRules kRules{kRootInode, 3, false};

std::uint32_t OpenBound(VolumeContext* context) {
    std::uint32_t code = jfs::Open(context, {false, false});
    jfs::BindEntries(*context->binding);
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
    volume = new fuzzing::PatchedVolume(fuzzing::LoadImage(NALO_FUZZ_JFS_OS2_IMAGE));
    fuzzing::FindJfsWindows(*volume);
    catalogue = new fuzzing::Catalogue;
    VolumeContext* context = volume->fresh();
    if (OpenBound(context) == 0) fuzzing::CatalogueTree(*context->binding, context, kRootInode, 0, *catalogue);
    context->binding->close(context);
    output = fuzzing::BoundedOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Operation op = fuzzing::TakeOperation(data, size);
    volume->apply(data, size);
    VolumeContext* context = volume->fresh();
    if (OpenBound(context) == 0) fuzzing::RunOperation(*context->binding, context, op, *catalogue, kRules, output);
    context->binding->close(context);
    return 0;
}
