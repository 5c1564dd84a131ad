// The places a save can go to, as the folder dialog offers them: the mounted file
// systems, the folders inside a folder, and a path the user typed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace nalo {

// A file system the tree offers at its top level.
struct MountedFileSystem {
    std::string mountPoint;
    std::string device;
    std::string type;  // as mount names it
    bool remote = false;
};

// The real file systems of a mounts table (/proc/self/mounts), "/" first, each mount
// point once; pseudo file systems are left out.
std::vector<MountedFileSystem> RealFileSystems(const std::string& mountsText);
std::vector<MountedFileSystem> RealFileSystems();
// "%-3s %-8s" of the mount point and the type, then " (label)" when there is one.
std::string DriveDescription(const MountedFileSystem& fileSystem, const std::string& label);
// The path's components for SelectPath: "/", then each folder name; empty components
// (a trailing or doubled slash) add nothing.
std::vector<std::string> PathPrefixes(const std::string& path);
// Folders directly inside `path`, sorted without regard to case; hidden ones (a leading
// dot) and links are left out.
std::vector<std::string> Subfolders(const std::string& path);

// The labels of the block devices, by the device's path (/dev/disk/by-label).
std::map<std::string, std::string> DeviceLabels();
// Whether two paths are the same but for the case of their letters.
bool SameButForCase(const std::string& a, const std::string& b);

// A path the user typed or pasted, made absolute: "~" and "~/..." stand for the home
// folder, "~name/..." for that user's; a trailing slash is dropped. Empty when it names
// no absolute path. Nothing is created or looked at but the home folders.
std::string ExpandFolderPath(const std::string& typed);
// Whether `path` is a folder (a link to one counts).
bool IsFolder(const std::string& path);

}  // namespace nalo
