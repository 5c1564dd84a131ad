/*
 * Creates files, folders and links under names not yet taken, and renames unfinished files,
 * without replacing what exists. The creating functions share FirstFreeVariant, which tries the
 * plain name, then numbered variants from NameVariant, and lets the creating call itself report a
 * taken name. FitName and CutAtCharacter shorten names by bytes, since the limit is in bytes,
 * while keeping UTF-8 characters whole.
 */
#include "new_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "codes.h"
#include "result_codes.h"

namespace platform {
namespace {

// Variants tried before a folder is taken as unusable.
constexpr unsigned kMostVariants = 10000;
// The length includes the dot. A longer tail is cut like the rest of the name.
constexpr std::size_t kLongestKeptExtension = 16;

bool ContinuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Cuts a UTF-8 text to at most `bytes`, never inside a character.
std::string_view CutAtCharacter(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // The byte tested is the first one dropped: if it continues a character, the cut moves back to
    // that character's start. Cutting the two bytes C3 A9 to 1 leaves nothing.
    std::size_t end = bytes;
    while (end > 0 && ContinuesCharacter(text[end])) --end;
    return text.substr(0, end);
}

// Tries the variants of `name` in `folder` until `make` (given a variant's path and its
// name alone) does not answer EEXIST.
template <typename Make>
std::uint32_t FirstFreeVariant(const std::string& folder, const std::string& name, std::string& path, Make make) {
    // Trying to create, rather than checking first, leaves no gap in which another process could
    // take the name. make must leave errno from its failed call. On failure path holds the last
    // variant tried, not something created.
    for (unsigned n = 0; n < kMostVariants; ++n) {
        const std::string variant = NameVariant(name, n);
        path = JoinPath(folder, variant);
        if (make(path, variant)) return NO_ERROR;
        if (errno != EEXIST) return CodeFromErrno(errno);
    }
    return ERROR_ACCESS_DENIED;
}

}  // namespace

// Without an extension the answer is the name's size, so substr from it is empty. The leading dot
// of ".profile" starts no extension, and "a.tar.gz" has just ".gz".
std::size_t ExtensionStart(std::string_view name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

std::string FitName(std::string_view name, std::size_t bytes) {
    if (name.size() <= bytes) return std::string(name);
    const std::size_t dot = ExtensionStart(name);
    std::string_view extension = name.size() - dot <= kLongestKeptExtension ? name.substr(dot) : std::string_view();
    // An extension that would fill the whole limit is dropped; this also keeps the subtraction
    // below from wrapping. "holiday.jpeg" cut to 8 bytes keeps ".jpeg" and 3 bytes of stem:
    // "hol.jpeg".
    if (extension.size() >= bytes) extension = {};
    return std::string(CutAtCharacter(name.substr(0, name.size() - extension.size()), bytes - extension.size())) +
           std::string(extension);
}

// The number goes before the extension: "photo.jpg" with 2 gives "photo (2).jpg". The stem is
// shortened where needed, never the number.
std::string NameVariant(const std::string& name, unsigned n) {
    if (n == 0) return name;
    const std::string number = " (" + std::to_string(n) + ")";
    const std::size_t dot = ExtensionStart(name);
    const std::string extension = name.substr(dot);
    // An "extension" that leaves no room for the number is no extension to keep.
    if (number.size() + extension.size() >= kLongestName) return FitName(name, kLongestName - number.size()) + number;
    std::string stem = name.substr(0, dot);
    if (stem.size() + number.size() + extension.size() > kLongestName)
        stem = FitName(stem, kLongestName - number.size() - extension.size());
    return stem + number + extension;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::uint32_t CreateNewFile(const std::string& folder, const std::string& name, int& fd, std::string& path) {
    return CreateNewFileAt(AT_FDCWD, folder, name, fd, path);
}

std::uint32_t CreateNewFileAt(int folderFd, const std::string& folder, const std::string& name, int& fd,
                              std::string& path) {
    fd = -1;
    return FirstFreeVariant(folder, name, path, [&](const std::string& candidate, const std::string& variant) {
        // With a folder descriptor the bare name is opened relative to it, so the folder's path is
        // not resolved again; path still receives the joined text.
        const std::string& opened = folderFd == AT_FDCWD ? candidate : variant;
        // O_CREAT with O_EXCL fails with EEXIST even on a dangling symbolic link, so a link is
        // passed over like any taken name.
        fd = openat(folderFd, opened.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        return fd >= 0;
    });
}

std::uint32_t CreateNewFolder(const std::string& folder, const std::string& name, std::string& path) {
    return FirstFreeVariant(folder, name, path,
                            [](const std::string& candidate, const std::string&) { return mkdir(candidate.c_str(), 0755) == 0; });
}

std::uint32_t CreateNewLink(const std::string& folder, const std::string& name, const std::string& target,
                            std::string& path) {
    // The target is stored as text and need not exist.
    return FirstFreeVariant(folder, name, path, [&target](const std::string& candidate, const std::string&) {
        return symlink(target.c_str(), candidate.c_str()) == 0;
    });
}

// Returns the path the file has afterwards, which is the old one when no link could be made, for
// example on a file system without hard links.
std::string MarkIncomplete(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    for (unsigned n = 0; n < kMostVariants; ++n) {
        const std::string mark = kIncompleteSuffix + (n == 0 ? std::string() : " (" + std::to_string(n) + ")");
        // Room for the mark is taken from the name, so the suffix and its number stay whole.
        const std::string target = folder + std::string(CutAtCharacter(name, kLongestName - mark.size())) + mark;
        // link + unlink never replaces a file that is already there, as rename would.
        if (link(path.c_str(), target.c_str()) == 0) {
            unlink(path.c_str());
            return target;
        }
        if (errno != EEXIST) break;
    }
    return path;
}

}  // namespace platform
