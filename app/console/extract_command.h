// nalo --extract: copies what nalo --list would list into a folder through the window's
// copy job: the deleted files (each in the folder it was in, when the volume tells it),
// or with --recovery the whole tree. Progress goes to standard error when it is a
// terminal; the summary and errors always do.
#pragma once

#include <string>
#include <vector>

namespace nalo {

// Exit codes: everything asked for written whole; a volume or folder that cannot be
// used; a wrong command line; something not written whole.
inline constexpr int kExtractWhole = 0;
inline constexpr int kExtractCannotStart = 1;
inline constexpr int kExtractUsage = 2;
inline constexpr int kExtractNotWhole = 3;

// The arguments without the program name; the process's exit code.
int RunExtractCommand(const std::vector<std::string>& arguments);

}  // namespace nalo
