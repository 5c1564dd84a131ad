#include "record_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ntfs {
namespace {

// A listing batch of 16 entries, its folder's record and the queries after them touch
// a few clusters of 4 KiB; a volume of large clusters holds as many records in fewer.
constexpr std::uint64_t kBudgetBytes = 256 * 1024;
constexpr std::uint32_t kMinSlots = 2;  // a folder's record beside its files'

}  // namespace

std::unique_ptr<MftClusterCache> MftClusterCache::Make(std::uint32_t slotBytes) {
    if (slotBytes == 0) return nullptr;
    const auto slots = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(kBudgetBytes / slotBytes, kMinSlots, kMaxSlots));
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[std::size_t{slots} * slotBytes]);
    if (!bytes) return nullptr;
    return std::unique_ptr<MftClusterCache>(new (std::nothrow) MftClusterCache(slotBytes, slots, std::move(bytes)));
}

MftClusterCache::MftClusterCache(std::uint32_t slotBytes, std::uint32_t slots, std::unique_ptr<std::uint8_t[]> bytes)
        : slotBytes_(slotBytes), slots_(slots), bytes_(std::move(bytes)) {
    std::fill(std::begin(vcn_), std::end(vcn_), kEmpty);
}

bool MftClusterCache::fetch(std::uint64_t vcn, std::uint32_t offset, std::uint32_t length, std::uint8_t* out) {
    if (vcn == kEmpty || offset > slotBytes_ || length > slotBytes_ - offset) return false;
    for (std::uint32_t i = 0; i < slots_; ++i) {
        if (vcn_[i] != vcn) continue;
        used_[i] = ++clock_;
        std::memcpy(out, bytes_.get() + std::size_t{i} * slotBytes_ + offset, length);
        return true;
    }
    return false;
}

void MftClusterCache::keep(std::uint64_t vcn, const std::uint8_t* bytes) {
    if (vcn == kEmpty) return;
    std::uint32_t slot = 0;
    for (std::uint32_t i = 0; i < slots_; ++i) {
        if (vcn_[i] == vcn) {  // held already: the same bytes
            slot = i;
            break;
        }
        if (used_[i] < used_[slot]) slot = i;
    }
    std::memcpy(bytes_.get() + std::size_t{slot} * slotBytes_, bytes, slotBytes_);
    vcn_[slot] = vcn;
    used_[slot] = ++clock_;
}

}  // namespace ntfs
