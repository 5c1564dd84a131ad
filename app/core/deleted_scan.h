// The deleted-file scan as plain logic: the library's deleted inodes 16 at a time, each
// named and typed from its extended attributes and its first block. The window's scan
// worker, nalo --extract and the mount program share it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "file_record.h"
#include "tessel.h"

namespace nalo {

// Buffers the per-file work reuses from file to file: the attribute list and the first
// block of data.
struct ScanBuffers {
    std::vector<std::uint8_t> attributes;
    std::vector<std::uint8_t> firstBlock;
};

// One scanned file: its record, and the icon its first bytes suggest (None when its
// attributes gave a type, or its data could not be read). `record.iconImage` holds the
// ".ICON" attribute's file image as stored, not yet known to be a picture.
struct ScannedEntry {
    FileRecord record;
    IconIndex dataIcon = IconIndex::None;
};

// The record of one entry JFSFind returned, with what the extended attributes and the
// first 4096 bytes tell: name (or the recovery name), type, no-data mark, folder, texts.
ScannedEntry ScanEntry(VolumeContext* volume, FileEntry& entry, ScanBuffers& buffers);

inline constexpr std::uint32_t kScanBatchSize = 16;
inline constexpr std::uint32_t kDeepScanMode = 2;  // JFSFind's `all` for the deep scan

// Hears each batch's files (directories left out) and the inode the scan has reached;
// false stops the scan.
using ScanBatchSink = std::function<bool(std::vector<ScannedEntry>& batch, std::uint32_t reached)>;

// Whether the volume at `drive` (or `partition`, when its disk number is not 0) is NTFS:
// there a removed folder comes back from its children's parent references, so the scan
// lists removed folders; JFS empties a folder before it removes it.
bool IsNtfsVolume(const std::string& drive, const PartitionEntry& partition);

// JFSFind's `all` for the scan of the volume at `drive` (or of `partition` when it names
// its file system): the deep scan (2) when asked for on JFS; NTFS has none (2 there would
// list every record in use), nor does a volume whose file system cannot be learnt.
std::uint32_t DeletedScanMode(const std::string& drive, const PartitionEntry& partition, bool deep);

// Walks every deleted inode from 2 on with JFSFind(`all`) until the end, a stop, or a
// failing batch: 0, JTE_CANCELLED, or the code of the batch that failed. Deleted folders
// go to the sink too when asked (the list saves one as its tree).
std::uint32_t ScanDeletedFiles(VolumeContext* volume, std::uint32_t all, const ScanBatchSink& sink,
                               bool withFolders = false);

}  // namespace nalo
