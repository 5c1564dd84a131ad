#include "live_clusters.h"

#include <algorithm>
#include <new>

#include "file_record.h"
#include "memory.h"
#include "result_codes.h"
#include "run_list.h"
#include "state.h"
#include "volume.h"

namespace ntfs {
namespace {

// Adds the clusters of every non-resident attribute of a record in use; false when its
// attributes cannot all be decoded.
bool AddClaims(const platform::ByteView& bytes, const FileRecordHeader& header, std::uint64_t number,
               std::uint64_t volumeClusters, std::vector<Claim>& claims) {
    const std::uint64_t owner = header.baseReference != 0 ? header.baseRecord() : number;
    AttributeWalk walk(bytes, header.firstAttribute);
    while (auto attribute = walk.next()) {
        if (!attribute->nonResident) continue;
        RunList runs = DecodeRunList(*attribute);
        for (const Run& run : runs.runs)
            if (!run.sparse && run.length > 0 && run.lcn < volumeClusters)
                claims.push_back({run.lcn, std::min(run.lcn + run.length, volumeClusters), owner});
        if (!runs.complete) return false;
    }
    return walk.endedCleanly();
}

LiveClusters* Build(VolumeContext* volume) {
    auto* live = new (std::nothrow) LiveClusters;
    if (live == nullptr) return nullptr;
    NtfsState& state = StateOf(volume);
    platform::Block record(state.bufferSize);
    if (!record.ok()) {
        delete live;
        return nullptr;
    }
    const MftMap map = MapMft(volume);
    bool complete = map.records > 0;
    // The bitmap marks no record past its end in use: the walk stops there too.
    const std::uint64_t end = std::min(map.records, RecordsInBitmap(volume));
    for (std::uint64_t n = NextRecordInUse(volume, 0); n < end; n = NextRecordInUse(volume, n + 1)) {
        if (ReadMappedRecord(volume, map, n, record.data()) != NO_ERROR) {
            // The bitmap reserves records that were never written; a FILE record that
            // reads badly may hold claims this map cannot know.
            if (HasSignature(platform::ByteView(record.data(), 4), "FILE")) complete = false;
            continue;
        }
        platform::ByteView bytes(record.data(), state.mftRecordSize);
        auto header = DecodeFileRecordHeader(bytes);
        if (!header || !header->inUse()) continue;
        if (!AddClaims(bytes, *header, n, volume->volumeSize, live->claims)) complete = false;
    }
    if (map.records < RecordsInBitmap(volume) && NextRecordInUse(volume, map.records) < RecordsInBitmap(volume))
        complete = false;  // records in use the MFT's runs do not reach
    std::sort(live->claims.begin(), live->claims.end(),
              [](const Claim& a, const Claim& b) { return a.lcn < b.lcn; });
    live->reach.reserve(live->claims.size());
    std::uint64_t reach = 0;
    for (const Claim& claim : live->claims) live->reach.push_back(reach = std::max(reach, claim.end));
    live->complete = complete;
    return live;
}

}  // namespace

void LiveClusters::claimedByOthers(std::uint64_t lcn, std::uint64_t end, std::uint64_t self,
                                   std::vector<Claim>& out) const {
    // Claims that start before `end`, from the first whose reach passes `lcn`.
    auto first = std::upper_bound(reach.begin(), reach.end(), lcn) - reach.begin();
    for (auto i = static_cast<std::size_t>(first); i < claims.size() && claims[i].lcn < end; ++i) {
        const Claim& claim = claims[i];
        if (claim.owner == self || claim.end <= lcn) continue;
        out.push_back({std::max(claim.lcn, lcn), std::min(claim.end, end), claim.owner});
    }
}

const LiveClusters* LiveClustersOf(VolumeContext* volume) {
    NtfsState& state = StateOf(volume);
    if (state.liveClusters == nullptr) state.liveClusters = Build(volume);
    return state.liveClusters;
}

void ReleaseLiveClusters(VolumeContext* volume) {
    NtfsState& state = StateOf(volume);
    delete state.liveClusters;
    state.liveClusters = nullptr;
}

}  // namespace ntfs
