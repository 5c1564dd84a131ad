// The MFT clusters that the last reads of records by number brought in, kept as they
// came off the volume (before their fix-ups). The calls about one file each read its
// record again, one after the other (its entry in a listing, its times, its streams,
// its data), and the records of a folder's files mostly share clusters.
#pragma once

#include <cstdint>
#include <memory>

namespace ntfs {

// A volume opened read-only does not change under the reader, so a cluster read whole
// stays good while the volume is open; only reads that delivered every byte are kept.
// A record taken from here goes through the same signature and fix-up checks as one
// read afresh, so a damaged record gets the same code either way. One per open context:
// the context's calls come one after the other, so it needs no lock of its own.
class MftClusterCache {
public:
    // Slots of `slotBytes` (what one record read brings in: the record's clusters),
    // as many as a small budget holds; nullptr when memory is short.
    static std::unique_ptr<MftClusterCache> Make(std::uint32_t slotBytes);

    // Bytes [offset, offset + length) of the clusters from `vcn` into `out` when they
    // are held: true. The offset and length lie inside one slot.
    bool fetch(std::uint64_t vcn, std::uint32_t offset, std::uint32_t length, std::uint8_t* out);
    // The slot's bytes as a whole read of the clusters from `vcn` delivered them; the
    // least recently used slot makes room.
    void keep(std::uint64_t vcn, const std::uint8_t* bytes);

    std::uint32_t slots() const { return slots_; }

private:
    MftClusterCache(std::uint32_t slotBytes, std::uint32_t slots, std::unique_ptr<std::uint8_t[]> bytes);

    static constexpr std::uint32_t kMaxSlots = 32;
    static constexpr std::uint64_t kEmpty = UINT64_MAX;
    std::uint32_t slotBytes_;
    std::uint32_t slots_;
    std::unique_ptr<std::uint8_t[]> bytes_;  // slots_ * slotBytes_
    std::uint64_t vcn_[kMaxSlots];           // the first cluster each slot holds, or kEmpty
    std::uint64_t used_[kMaxSlots] = {};     // when each slot was last used
    std::uint64_t clock_ = 0;
};

}  // namespace ntfs
