// The run list of a non-resident attribute: which clusters of the volume hold which
// VCNs, and which VCNs are sparse.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "file_record.h"

namespace ntfs {

struct Run {
    std::uint64_t vcn = 0;
    std::uint64_t length = 0;
    std::uint64_t lcn = 0;     // meaningful only when not sparse
    bool sparse = false;
};

// Decodes the runs of an attribute. A run list that breaks off inside its bytes, a run
// of length 0 with bytes following, or cluster numbers that leave the volume's range end
// the decoding with what was good so far (`complete` false).
struct RunList {
    std::vector<Run> runs;
    bool complete = false;
    // The run holding vcn, or nothing.
    const Run* find(std::uint64_t vcn) const;
};
RunList DecodeRunList(const Attribute& attribute);

}  // namespace ntfs
