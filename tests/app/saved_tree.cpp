/*
 * Checks a saved tree by walking the manifest's entries, so extra files in the target go
 * unnoticed. Each entry's path below the root is carried over to the target folder, where lstat
 * gives its kind and time and a digest stands for a file's bytes. Differences are collected as
 * text, and the count of entries compared lets a caller tell a full match from an empty selection.
 */
#include "saved_tree.h"

#include <sys/stat.h>

#include <algorithm>

#include "digest.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace nalo_testing {

namespace {

// Saved files and folders carry the inode's own seconds, never the packed two-second dates.
bool SameTime(std::int64_t written, std::int64_t stored) { return written == stored; }

bool Below(const std::string& path, const std::string& root) {
    if (path == root) return false;
    // The slash added to the root keeps siblings out: /a/bc is not below /a/b. The root / already
    // ends in one.
    return path.rfind(root == "/" ? "/" : root + "/", 0) == 0;
}

}  // namespace

nalo::SaveItem ItemOf(const fixtures::Entry& entry) {
    return {entry.inode, entry.name(), entry.size, entry.type == "dir", {entry.atime, entry.mtime}, {}};
}

std::string DigestOf(const fs::path& path) {
    if (!fs::is_regular_file(path)) return std::string();
    return testing_support::Sha256Hex(testing_support::ReadFileBytes(path.string()));
}

std::vector<std::string> TreeDifferences(const fixtures::Manifest& manifest, const std::string& root,
                                         const fs::path& into, std::size_t& checked,
                                         const std::vector<std::string>& within) {
    std::vector<std::string> differences;
    checked = 0;
    for (const fixtures::Entry& e : manifest.entries) {
        if (e.deleted || e.type == "symlink" || !Below(e.path, root)) continue;
        if (!within.empty() && std::none_of(within.begin(), within.end(), [&](const std::string& path) {
                return e.path == path || Below(e.path, path);
            }))
            continue;
        // Cuts the root and its slash: /a/b/c under /a gives b/c. A leading slash left in would
        // make the path absolute and discard `into`.
        fs::path there = into / e.path.substr(root == "/" ? 1 : root.size() + 1);
        ++checked;
        struct stat status {};
        // lstat does not follow links, so a symbolic link in a file's place counts as the wrong
        // kind.
        if (lstat(there.c_str(), &status) != 0) {
            differences.push_back(there.string() + ": missing");
            continue;
        }
        if (e.type == "dir" ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode))
            differences.push_back(there.string() + ": not a " + e.type);
        else if (e.type != "dir" && DigestOf(there) != e.sha256.value_or(""))
            differences.push_back(there.string() + ": other bytes");
        if (!SameTime(status.st_mtime, e.mtime))
            differences.push_back(there.string() + ": modified " + std::to_string(status.st_mtime) + ", not " +
                                  std::to_string(e.mtime));
    }
    return differences;
}

}  // namespace nalo_testing
