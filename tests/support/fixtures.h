// The committed test volumes: each image is decompressed once into the build tree and
// comes with the manifest of what its writer put there.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fixtures {

struct Entry {
    std::string path;             // from the volume's root, "/" for the root itself
    std::uint32_t inode = 0;      // inode or MFT record number
    std::string type;             // "file", "dir" or "symlink"
    std::uint64_t size = 0;
    std::optional<std::string> sha256;
    std::string mode;             // octal text
    std::int64_t atime = 0, mtime = 0, ctime = 0;
    std::uint32_t nlink = 0;
    bool deleted = false;
    std::map<std::string, std::vector<std::uint8_t>> xattrs;
    std::optional<std::uint32_t> attributes;  // NTFS attribute word
    std::string target;           // symlink target
    std::string name() const;     // last path component
};

struct Manifest {
    nlohmann::json raw;
    std::vector<Entry> entries;

    const Entry* find(const std::string& path) const;
    // Entries directly inside a directory; deleted ones only when asked for.
    std::vector<const Entry*> children(const std::string& directory, bool withDeleted) const;
};

// Path of the decompressed image, e.g. ImagePath("jfs-os2.img").
std::string ImagePath(const std::string& imageName);

// The manifest of an image, e.g. LoadManifest("jfs-os2.img").
const Manifest& LoadManifest(const std::string& imageName);

// Names of every committed image.
std::vector<std::string> CommittedImages();

}  // namespace fixtures
