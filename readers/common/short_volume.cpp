/*
 * Records the size a volume claims beside the size its device holds, and turns the comparison into
 * a result code. NoteVolumeExtent must run first: OpenFailureOn takes no sizes of its own and
 * relies on what the binding already holds.
 */
#include "short_volume.h"

#include "diagnostics.h"
#include "result_codes.h"
#include "volume_extent.h"

namespace readers {

// Needs a volume whose binding is set, as it is used without a test.
std::uint32_t NoteVolumeExtent(VolumeContext* volume, std::uint64_t claimedBytes) {
    // Stored before the load below, so the comparison sees this claim; it stays stored when the
    // volume is short, which OpenFailureOn later depends on.
    platform::StoreClaimedBytes(*volume->binding, claimedBytes);
    const platform::VolumeExtent extent = platform::LoadVolumeExtent(*volume->binding);
    // Short means strictly less: 900 bytes present of 1000 claimed is short, 1000 of 1000 is not,
    // and 0 present means unknown and passes as well.
    if (!extent.isShort()) return NO_ERROR;
    platform::Diagnostic("The volume is shorter than it says: %llu of %llu bytes are there\n",
                         static_cast<unsigned long long>(extent.presentBytes),
                         static_cast<unsigned long long>(extent.claimedBytes));
    return JTE_VOLUME_SHORT;
}

// Any code passed in is replaced on a short volume, NO_ERROR too, so call it only once an open has
// failed.
std::uint32_t OpenFailureOn(const VolumeContext* volume, std::uint32_t code) {
    // An open can fail before a binding exists; then there are no sizes to compare and the
    // original code stands.
    if (volume->binding != nullptr && platform::LoadVolumeExtent(*volume->binding).isShort()) return JTE_VOLUME_SHORT;
    return code;
}

}  // namespace readers
