// What the NTFS reader keeps in the binding's private part while a volume is open.
#pragma once

#include <cstdint>
#include <cstring>

#include "volume_records.h"

namespace ntfs {

// Where the last listing call of a directory stopped: the next call that asks for the
// entry after it goes on from there instead of walking the index from its start.
struct ListingPosition {
    std::uint32_t directory;     // record number; 0: nothing remembered
    std::uint32_t passed;        // entries listed or skipped before the stop
    std::uint64_t block;         // index block of the stop; the bitmap's block count: the root
    std::uint64_t entry;         // entries of that block already gone over
};

// The index block the last listing call read, fixed up, in the volume's indexBlock: a
// listing in batches stops inside a block, and the next call goes on in the same one.
struct HeldIndexBlock {
    std::uint32_t directory;     // record number; 0: none held
    std::uint64_t block;
    std::uint32_t entriesAt;     // its entries: offset and length in indexBlock
    std::uint32_t entriesLength;
};

struct LiveClusters;
class MftClusterCache;

struct NtfsState {
    std::uint32_t indexClustersRaw;
    std::uint32_t mftRecordSize;
    std::uint32_t indexRecordSize;
    std::uint32_t l2MftRecordSize;
    std::uint32_t reserved;
    std::uint32_t indexBlockSize;
    std::uint8_t* mftRecord;    // the MFT's own record, fixed up
    std::uint8_t* fileRecord;   // the record in hand (the directory being listed)
    std::uint8_t* listRecord;   // an extension record found through an attribute list
    std::uint8_t* mftBitmap;    // bit n set: record n in use
    std::uint64_t mftBitmapBytes;
    std::uint32_t bufferSize;   // size of each record buffer: a cluster or a record, at least 4096
    ListingPosition listing;
    HeldIndexBlock heldIndexBlock;
    std::uint8_t* indexBlock;
    LiveClusters* liveClusters;  // built when a deleted file's clusters are first checked
    MftClusterCache* recordCache;  // made at open; none when memory was short
    std::uint8_t* queryRecord;     // see QueryRecordOf
};

static_assert(sizeof(NtfsState) <= sizeof(ReaderBinding::readerState));

inline NtfsState& StateOf(VolumeContext* volume) {
    return *reinterpret_cast<NtfsState*>(volume->binding->readerState);
}

// The record buffer of the entry points that call no other one (a file's times, its
// streams, its data, the deleted-folder check of a listing): one per open volume
// instead of a new one per call, as the calls of a context come one after the other.
inline std::uint8_t* QueryRecordOf(VolumeContext* volume) { return StateOf(volume).queryRecord; }

}  // namespace ntfs
