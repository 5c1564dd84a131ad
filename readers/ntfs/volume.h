// Opening an NTFS volume (boot sector, the MFT's own record, the MFT bitmap) and reading
// file records by number.
#pragma once

#include <cstdint>

#include "run_list.h"
#include "volume_records.h"

namespace ntfs {

// The body of JFSOpen: 0, or a code when the volume cannot be read as NTFS.
std::uint32_t LoadMFT(VolumeContext* volume);

// Record n into `buffer` (the volume's record buffer size): 0, 11 (not a FILE record),
// 13 (fix-up mismatch) or the code of a failed read.
std::uint32_t ReadFileRecord(VolumeContext* volume, std::uint64_t record, std::uint8_t* buffer, int depth = 0);

// The MFT's clusters, decoded once, for reading many records in a row without looking
// the MFT's data attribute up again for each.
struct MftMap {
    RunList runs;               // every part of the MFT's data, in VCN order
    std::uint64_t records = 0;  // records those runs hold: at most inodeLimit, and what fits on the volume
};
MftMap MapMft(VolumeContext* volume);
// Record n as ReadFileRecord reads it, through the map: ERROR_INVALID_PARAMETER when
// the record lies outside the map or the device ends before it.
std::uint32_t ReadMappedRecord(VolumeContext* volume, const MftMap& map, std::uint64_t record, std::uint8_t* buffer);

// Whether the MFT bitmap marks record n in use; false beyond the bitmap.
bool RecordInUse(VolumeContext* volume, std::uint64_t record);
// The first record from `record` on that the bitmap marks in use, or RecordsInBitmap().
std::uint64_t NextRecordInUse(VolumeContext* volume, std::uint64_t record);
std::uint64_t RecordsInBitmap(VolumeContext* volume);

// Frees the buffers the open made.
void ReleaseState(VolumeContext* volume);

}  // namespace ntfs
