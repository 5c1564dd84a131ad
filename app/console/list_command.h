// nalo --list: opens the volume, runs the deleted-file scan (or walks the recovery tree)
// without a window and writes each entry of the listing to standard output as it meets
// it, in memory that does not grow with the volume. Progress goes to standard error when
// it is a terminal; errors always do.
#pragma once

#include <string>
#include <vector>

#include "path_volume.h"

namespace nalo {

// What every command without a window does first: the locale, the language texts, and
// the readers' diagnostic lines kept off the terminal.
void PrepareCommandRun();
// The message of a volume that could not be opened, on standard error; the exit code
// (kExitUsage for a whole disk without --partition, which lists its partitions).
int ReportOpenFailure(const std::string& path, const tessel::PathVolumeResult& opened);

// The arguments without the program name; the process's exit code.
int RunListCommand(const std::vector<std::string>& arguments);

}  // namespace nalo
