// Which clusters the records in use claim: the owners a deleted file's clusters are
// checked against. The cluster bitmap alone cannot tell another file's cluster from one
// whose bit the volume's writer left set for the deleted file itself.
#pragma once

#include <cstdint>
#include <vector>

#include "volume_records.h"

namespace ntfs {

struct Claim {
    std::uint64_t lcn = 0;
    std::uint64_t end = 0;      // one past the last cluster
    std::uint64_t owner = 0;    // the base record of the claiming record
};

// Built once per open volume from every record the MFT bitmap and the record's own
// flag mark in use, every non-resident attribute of it.
struct LiveClusters {
    std::vector<Claim> claims;       // by lcn
    std::vector<std::uint64_t> reach;  // reach[i]: the largest end of claims[0..i]
    bool complete = false;           // every record in use was read and decoded

    // The clusters of [lcn, end) that a record other than `self` claims, as ranges
    // appended to `out` (unsorted, possibly overlapping).
    void claimedByOthers(std::uint64_t lcn, std::uint64_t end, std::uint64_t self,
                         std::vector<Claim>& out) const;
};

// The volume's map, built on first use and kept until the volume is closed; nullptr
// when memory runs out.
const LiveClusters* LiveClustersOf(VolumeContext* volume);
void ReleaseLiveClusters(VolumeContext* volume);

}  // namespace ntfs
