// Files and folders made beside what a destination already holds, never in its place:
// the first free variant of a name ("a (1).txt"), and a copy that could not be made
// whole kept under a name that says so ("a.txt.incomplete"). Every name made here fits
// in one component (NAME_MAX bytes): only what does not fit is cut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The longest a path component may be on Linux, in bytes.
inline constexpr std::size_t kLongestName = 255;

// Where the extension begins: the last dot that is not the first character.
std::size_t ExtensionStart(std::string_view name);
// `name` cut to at most `bytes`, never inside a UTF-8 character, keeping a short
// extension (up to 16 bytes) at its end; as it is when it fits.
std::string FitName(std::string_view name, std::size_t bytes = kLongestName);

// The n-th free variant of a name: n = 0 is the name itself, then "stem (n).ext", the
// stem cut where the number would not fit.
std::string NameVariant(const std::string& name, unsigned n);

// "folder/name" with exactly one slash between them; `name` alone for an empty folder.
std::string JoinPath(const std::string& folder, const std::string& name);

// A new file `name` (or its first free variant) in `folder`, opened write-only, never
// through a link; never an existing file. 0 and the descriptor and full path, or the
// platform code.
std::uint32_t CreateNewFile(const std::string& folder, const std::string& name, int& fd, std::string& path);
// The same in `folder` open as `folderFd`: the name is made there, whatever its path
// names meanwhile, and the path is not looked up again for every file (AT_FDCWD: by path).
std::uint32_t CreateNewFileAt(int folderFd, const std::string& folder, const std::string& name, int& fd,
                              std::string& path);
// A new folder `name` (or its first free variant) in `folder`.
std::uint32_t CreateNewFolder(const std::string& folder, const std::string& name, std::string& path);

// A new symbolic link `name` (or its first free variant) in `folder` that holds `target`
// as it stands: it is never followed here.
std::uint32_t CreateNewLink(const std::string& folder, const std::string& name, const std::string& target,
                            std::string& path);

// A copy that failed or was aborted: `path` renamed to "path.incomplete" (or its first
// free variant; the name cut before the mark where it would not fit), never over a file
// that is there. The new path, or `path` when the rename failed.
std::string MarkIncomplete(const std::string& path);
inline constexpr const char* kIncompleteSuffix = ".incomplete";

}  // namespace platform
