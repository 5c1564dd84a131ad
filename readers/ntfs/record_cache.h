// The MFT clusters that the last reads of records by number brought in, kept as they
// came off the volume (before their fix-ups). The calls about one file each read its
// record again, one after the other (its entry in a listing, its times, its streams,
// its data), and the records of a folder's files mostly lie side by side.
#pragma once

#include <cstdint>
#include <memory>

namespace ntfs {

// A volume opened read-only does not change under the reader, so clusters read whole
// stay good while the volume is open; a slot whose read failed or came up short holds
// nothing. A record taken from here goes through the same signature and fix-up checks
// as one read afresh, so a damaged record gets the same code either way. One per open
// context: the context's calls come one after the other, so it needs no lock of its own.
class MftClusterCache {
public:
    // Slots of `slotClusters` clusters of `clusterBytes`, as many as a small budget
    // holds; nullptr when memory is short.
    static std::unique_ptr<MftClusterCache> Make(std::uint32_t clusterBytes, std::uint32_t slotClusters);

    std::uint32_t slotClusters() const { return slotClusters_; }

    // `length` bytes from byte `offset` of cluster `vcn` on into `out`, when one slot
    // holds them all: true.
    bool fetch(std::uint64_t vcn, std::uint64_t offset, std::uint32_t length, std::uint8_t* out);
    // The least recently used slot, emptied, for a read of up to slotClusters()
    // clusters; hold() then says which it holds once the read delivered them all.
    std::uint8_t* claim();
    void hold(std::uint64_t firstVcn, std::uint32_t clusters);

private:
    MftClusterCache(std::uint32_t clusterBytes, std::uint32_t slotClusters, std::uint32_t slots,
                    std::unique_ptr<std::uint8_t[]> bytes);
    std::uint8_t* slotBytes(std::uint32_t slot) const;

    static constexpr std::uint32_t kMaxSlots = 32;
    std::uint32_t clusterBytes_;
    std::uint32_t slotClusters_;
    std::uint32_t slots_;
    std::unique_ptr<std::uint8_t[]> bytes_;  // slots_ slots of slotClusters_ clusters
    struct Slot {
        std::uint64_t firstVcn = 0;
        std::uint32_t clusters = 0;  // 0: empty
        std::uint64_t used = 0;      // when it was last used
    };
    Slot slot_[kMaxSlots];
    std::uint32_t claimed_ = 0;
    std::uint64_t clock_ = 0;
};

}  // namespace ntfs
