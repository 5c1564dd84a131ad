// nalo --list: opens the volume, runs the scan worker (or reads the whole recovery tree)
// without a window and writes the listing to standard output. Progress goes to standard
// error when it is a terminal; errors always do.
#pragma once

#include <string>
#include <vector>

#include "list_export.h"
#include "tessel.h"

namespace nalo {

// The arguments without the program name; the process's exit code.
int RunListCommand(const std::vector<std::string>& arguments);

// The files of an open volume as the list shows them in its first order: the scan's
// finds by inode, or the recovery tree below the root, folders first, each folder
// followed by its contents. `records` keeps the records the entries point into.
std::vector<ListedFile> ScanForList(VolumeContext* volume, bool recovery, std::vector<FileRecord>& records,
                                    std::uint32_t& failureCode, bool showProgress);

}  // namespace nalo
