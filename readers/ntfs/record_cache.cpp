/*
 * Keeps raw MFT clusters in equal slots cut from one allocation and replaces the least recently
 * used. A caller tries fetch first; on a miss it fills the buffer from claim and then calls hold,
 * which makes the clusters visible to fetch. claimed_ ties the two calls together, so no other
 * claim may come between them.
 */
#include "record_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ntfs {
namespace {

// A listing batch of 16 entries, its folder's record and the queries after them touch
// a few slots; a volume of large clusters holds as many records in fewer.
constexpr std::uint64_t kBudgetBytes = 256 * 1024;
constexpr std::uint32_t kMinSlots = 2;  // a folder's record beside its files'

}  // namespace

std::unique_ptr<MftClusterCache> MftClusterCache::Make(std::uint32_t clusterBytes, std::uint32_t slotClusters) {
    const std::uint64_t slotBytes = std::uint64_t{clusterBytes} * slotClusters;
    // A zero size would divide by zero in the slot count below.
    if (slotBytes == 0) return nullptr;
    // Slots of 16 KiB give 256 / 16 = 16. Slots of 256 KiB give 1, raised to 2, so large clusters
    // can exceed the budget; tiny ones stop at kMaxSlots, the length of slot_.
    const auto slots = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(kBudgetBytes / slotBytes, kMinSlots, kMaxSlots));
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[slots * slotBytes]);
    if (!bytes) return nullptr;
    return std::unique_ptr<MftClusterCache>(
        new (std::nothrow) MftClusterCache(clusterBytes, slotClusters, slots, std::move(bytes)));
}

MftClusterCache::MftClusterCache(std::uint32_t clusterBytes, std::uint32_t slotClusters, std::uint32_t slots,
                                 std::unique_ptr<std::uint8_t[]> bytes)
        : clusterBytes_(clusterBytes), slotClusters_(slotClusters), slots_(slots), bytes_(std::move(bytes)) {}

std::uint8_t* MftClusterCache::slotBytes(std::uint32_t slot) const {
    return bytes_.get() + std::size_t{slot} * slotClusters_ * clusterBytes_;
}

bool MftClusterCache::fetch(std::uint64_t vcn, std::uint64_t offset, std::uint32_t length, std::uint8_t* out) {
    for (std::uint32_t i = 0; i < slots_; ++i) {
        Slot& slot = slot_[i];
        // The test for a smaller vcn must precede the subtraction, which is unsigned and would
        // wrap.
        if (slot.clusters == 0 || vcn < slot.firstVcn || vcn - slot.firstVcn >= slot.clusters) continue;
        const std::uint64_t held = std::uint64_t{slot.clusters} * clusterBytes_;
        const std::uint64_t from = (vcn - slot.firstVcn) * clusterBytes_ + offset;
        // With 4096-byte clusters, a slot of 4 from VCN 8 holds 16384 bytes; VCN 10 at offset 1024
        // starts at 9216, leaving 7168. Comparing with the remainder avoids overflow in from +
        // length.
        if (offset >= held || from > held || length > held - from) continue;
        slot.used = ++clock_;
        std::memcpy(out, slotBytes(i) + from, length);
        return true;
    }
    return false;
}

std::uint8_t* MftClusterCache::claim() {
    claimed_ = 0;
    // Empty slots have used 0 and the clock stamps from 1 up, so they are taken before any filled
    // one.
    for (std::uint32_t i = 1; i < slots_; ++i)
        if (slot_[i].used < slot_[claimed_].used) claimed_ = i;
    // Emptied before the caller overwrites the bytes: if its read fails and hold is not called,
    // fetch skips the slot.
    slot_[claimed_] = Slot{};
    return slotBytes(claimed_);
}

void MftClusterCache::hold(std::uint64_t firstVcn, std::uint32_t clusters) {
    // The cap keeps fetch from reading past the slot's bytes.
    slot_[claimed_] = Slot{firstVcn, std::min(clusters, slotClusters_), ++clock_};
}

}  // namespace ntfs
