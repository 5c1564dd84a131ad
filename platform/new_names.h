// Files and folders made beside what a destination already holds, never in its place:
// the first free variant of a name ("a (1).txt"), and a copy that could not be made
// whole kept under a name that says so ("a.txt.incomplete").
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The n-th free variant of a name: n = 0 is the name itself, then "stem (n).ext".
std::string NameVariant(const std::string& name, unsigned n);

// "folder/name" with exactly one slash between them; `name` alone for an empty folder.
std::string JoinPath(const std::string& folder, const std::string& name);

// A new file `name` (or its first free variant) in `folder`, opened write-only, never
// through a link; never an existing file. 0 and the descriptor and full path, or the
// platform code.
std::uint32_t CreateNewFile(const std::string& folder, const std::string& name, int& fd, std::string& path);
// A new folder `name` (or its first free variant) in `folder`.
std::uint32_t CreateNewFolder(const std::string& folder, const std::string& name, std::string& path);

// A copy that failed or was aborted: `path` renamed to "path.incomplete" (or its first
// free variant), never over a file that is there. The new path, or `path` when the
// rename failed.
std::string MarkIncomplete(const std::string& path);
inline constexpr const char* kIncompleteSuffix = ".incomplete";

}  // namespace platform
