// The names of deleted files for the scan, and the folders they were in. The names pass
// (formats/jfs/deleted_names.h) runs once per scan, at a JFSFind from the first inodes,
// and its result stays with the open volume until it is opened again or closed: the
// folder of a found file is asked for long after the batch that listed it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "deleted_names.h"
#include "little_endian.h"
#include "volume_records.h"

namespace jfs {

// Runs the names pass for the volume's scan, replacing any earlier result.
void PrepareDeletedNames(VolumeContext* volume, std::uint32_t fileset);

// The name the pass found for an inode the scan reports deleted, in the process code
// page; `image` is the inode as the scan read it.
std::optional<std::string> DeletedNameOf(const VolumeContext* volume, std::uint32_t inode,
                                         const platform::ByteView& image);

// What the names pass reads of an opened volume: its inline log, pages and inodes.
NamesSource NamesSourceOf(VolumeContext* volume);

// Forgets the volume's names (at open and close).
void ReleaseDeletedNames(const VolumeContext* volume);

// The folder path a deleted inode was in, "" when unknown: 0, 87 for a missing pointer,
// 111 when `size` bytes cannot hold it (folder then gets "").
std::uint32_t QueryFolder(VolumeContext* volume, std::uint32_t inode, char* folder, std::uint32_t size);

// For the deep scan, which names what it finds by the same pass and the same paths:
// the pass's names (nothing before a pass), a name and a folder path in the process code
// page ("" for no path).
std::shared_ptr<const std::map<std::uint32_t, DeletedName>> PassNamesOf(const VolumeContext* volume);
std::optional<DeletedName> PassNameOf(const VolumeContext* volume, std::uint32_t inode);
std::string ConvertedName(const Name& name);
std::string FolderPathText(const std::optional<Name>& path);

// The scan's rule for a deleted file: the fileset's inode with link count 0 that still
// holds data or extended attributes.
bool ReportedDeleted(const platform::ByteView& image, std::uint32_t fileset);

}  // namespace jfs
