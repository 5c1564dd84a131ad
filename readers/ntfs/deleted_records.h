// Deleted files on NTFS: the MFT records the scan reports as deleted, and whether the
// data a deleted record describes is still its own to copy.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "attribute_io.h"
#include "recoverable_share.h"
#include "volume_records.h"

namespace ntfs {

// Records below this one are the volume's own metadata files, never a user's file.
constexpr std::uint64_t kFirstFileRecord = 16;

// Whether a record read into `record` is a deleted base record: its in-use flag is clear
// or the MFT bitmap marks it free. Extension records are never files of their own.
bool IsDeletedRecord(VolumeContext* volume, std::uint64_t number, const std::uint8_t* record);

// An attribute of a deleted record as FindAttribute finds it, refused when it was taken
// from an extension record that no longer belongs to this record: its base reference
// must name this record with the sequence number it had before it was freed (freeing
// raises it by one) or has now.
std::optional<Attribute> FindOwnAttribute(VolumeContext* volume, std::uint64_t number, const std::uint8_t* record,
                                          std::uint32_t type, std::uint64_t vcn);

// The data clusters of a deleted file (up to its size; the check covers whole
// compression units when compressed) and those of them another file has taken since: clusters the cluster
// bitmap marks in use and a record in use other than the file's own claims (when the
// volume's records in use cannot all be read, every marked cluster counts). Sparse
// VCNs are never taken; a compressed unit with a taken cluster is taken whole.
struct TakenClusters {
    std::uint64_t clusters = 0;    // 0 for resident data
    std::vector<readers::BlockRange> taken;   // in order, apart
    std::uint64_t takenCount() const;
};

// 0 with the answer for the unnamed data of the deleted record `number` (read into
// `record`); JTE_UNABLE when a part of its run list is lost (an extension record
// reused, an attribute list cut beyond what its clusters still hold, a damaged run
// list), or the code of a failed read of the cluster bitmap.
std::uint32_t FindTakenClusters(VolumeContext* volume, std::uint64_t number, const std::uint8_t* record,
                                TakenClusters& result);

// 0 when the unnamed data of the deleted record can be copied whole: FindTakenClusters
// finds every part and no cluster taken; JTE_FILE_OVERWRITTEN when some are taken, or
// FindTakenClusters' code.
std::uint32_t CheckDeletedData(VolumeContext* volume, std::uint64_t number, const std::uint8_t* record);

// The JFSQueryRecoverable answer for a record: a live file is its own whole, a deleted
// one has lost what FindTakenClusters finds taken; resident data count as no clusters.
std::uint32_t QueryRecoverable(VolumeContext* volume, std::uint32_t number, RecoverableShare* share);

// JFSFind with all = 0: from record `first` on, up to *count deleted records: folders,
// and files that still carry an unnamed data attribute. JTE_CANCELLED (with what was found) when the
// volume's scanCancel word is set.
std::uint32_t FindDeleted(VolumeContext* volume, FileEntry* entries, std::uint32_t first, std::uint32_t* count);

// Whether `number` is a deleted folder record: one whose in-use flag is clear (or that
// the MFT bitmap marks free). Its index is not to be trusted; its children say where
// they were.
bool IsDeletedFolder(VolumeContext* volume, std::uint32_t number);

// JFSReadDir of a deleted folder: the deleted records (files and folders) whose name's
// parent reference names it, with the sequence number it had before it was freed (or
// has now), in record order, after passing over `skip` of them; up to *count.
std::uint32_t ListDeletedFolder(VolumeContext* volume, FileEntry* entries, std::uint32_t folder, std::uint32_t* count,
                                std::uint32_t skip);

// The folder a file's name (as the scan chose it) says it was in, from the root ("/",
// "/docs/old"): each directory on the way up must still be the record its child's
// reference names (same sequence number, or one more once freed) and have a name. Where
// that chain breaks, the path starts with a folder named for the record number the
// reference gave ("/1234/old"): the orphan's folder. "" with 0 when the file has no
// name; 111 (folder "") when the path does not fit.
std::uint32_t QueryFolder(VolumeContext* volume, std::uint32_t number, char* folder, std::uint32_t size);

}  // namespace ntfs
