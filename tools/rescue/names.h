// Names of directory entries: assembled from their slots, converted to the local code
// page, replaced when they cannot be converted or used, and never able to leave the
// directory they are created in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dtree.h"
#include "rescue.h"

namespace rescue {

// Assembles, converts, prints and stores in nameBuffer the name of the leaf entry whose
// head slot is `slot`; the entry's inode number, or nothing for a slot outside the node.
std::optional<std::uint32_t> ret_file(Rescue& r, const jfs::DtreeNode& node, int slot);

// The converted name of an entry, or nothing when it does not convert.
std::optional<std::string> ConvertedName(Rescue& r, const std::vector<std::uint16_t>& name);

// A name that stays inside the directory it is made in: "/" replaced, and "", "." and
// ".." replaced by "NC-Inode%d".
std::string SafeComponent(const std::string& name, std::uint32_t inode);

// Creates the regular file nameBuffer in the output folder (the current directory, or
// the folder a restored file is put back into), never through a symbolic link and never
// over anything that is there: then the first free variant of the name ("a (1).txt"),
// which nameBuffer takes. A name refused as invalid is tried in the extra code page,
// then as "DamageName.%u". The descriptor, or -1 with errno set.
int CreateOutputFile(Rescue& r, const char* failureFormat);

// Where CreateOutputFile made nameBuffer.
std::string OutputPath(const Rescue& r);

}  // namespace rescue
