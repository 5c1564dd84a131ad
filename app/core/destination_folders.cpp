/*
 * Builds what a folder picker needs out of the running system: the mount table becomes a list of
 * file systems, udev's label links become a map from device path to label, and directories become
 * sorted name lists. A mount's device field is the text to look up in the label map, and the label
 * found goes into the drive's description. Typed text is turned into an absolute path first, which
 * can then be split into prefixes or checked as a folder. No state is kept between calls, so each
 * one reflects the system at that moment.
 */
#include "destination_folders.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "saved_names.h"

namespace nalo {

namespace {

// These types are kept whatever their device field looks like: a source such as "server:/export"
// does not begin with a slash and would otherwise be dropped as a pseudo file system.
const std::set<std::string> kRemoteTypes = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs"};

// /proc/self/mounts writes space, tab, newline and backslash as octal escapes.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash; "\040" is read in base 8 as 32, a
        // space. A backslash without them is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The home folder of the user named, or of this process's user for an empty name.
std::string HomeOf(const std::string& user) {
    if (user.empty()) {
        // HOME counts only when it is absolute; otherwise the password database decides.
        if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    }
    const struct passwd* entry = user.empty() ? getpwuid(getuid()) : getpwnam(user.c_str());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : std::string();
}

}  // namespace

// Labels of the block devices, from /dev/disk/by-label (names escaped as udev does).
std::map<std::string, std::string> DeviceLabels() {
    std::map<std::string, std::string> labels;
    std::error_code error;
    for (const auto& link : std::filesystem::directory_iterator("/dev/disk/by-label", error)) {
        std::string name = link.path().filename().string(), label;
        for (std::size_t i = 0; i < name.size(); ++i) {
            unsigned value = 0;
            // "\x20" becomes one space: three characters are skipped here and the fourth by the
            // loop's own step.
            if (name.compare(i, 2, "\\x") == 0 && std::sscanf(name.c_str() + i + 2, "%2x", &value) == 1) {
                label += static_cast<char>(value);
                i += 3;
            } else {
                label += name[i];
            }
        }
        // The links are resolved to the device node, so the map's keys are paths such as
        // "/dev/sda1"; a link that does not resolve is left out.
        std::filesystem::path target = std::filesystem::canonical(link.path(), error);
        if (!error) labels[target.string()] = label;
    }
    return labels;
}

std::vector<MountedFileSystem> RealFileSystems(const std::string& mountsText) {
    std::vector<MountedFileSystem> found;
    std::set<std::string> seen;
    std::istringstream lines(mountsText);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) continue;
        // Decoding has to follow the splitting, since a decoded space would cut a mount point in
        // two.
        device = Unescape(device);
        mountPoint = Unescape(mountPoint);
        bool remote = kRemoteTypes.count(type) != 0;
        if (!remote && device.empty()) continue;
        if (!remote && device[0] != '/') continue;  // proc, sysfs, tmpfs, cgroup and the like
        struct stat status {};
        if (stat(mountPoint.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;  // a file bound over
        // Of several mounts on one mount point, the first in the table is kept.
        if (!seen.insert(mountPoint).second) continue;
        found.push_back({mountPoint, device, type, remote});
    }
    // Only "/" moves to the front; the others keep the order of the table.
    std::stable_partition(found.begin(), found.end(), [](const MountedFileSystem& f) { return f.mountPoint == "/"; });
    return found;
}

std::vector<MountedFileSystem> RealFileSystems() {
    std::ifstream in("/proc/self/mounts");
    std::string text(std::istreambuf_iterator<char>(in), {});
    return RealFileSystems(text);
}

std::string DriveDescription(const MountedFileSystem& fileSystem, const std::string& label) {
    std::string type = fileSystem.type;
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char text[PATH_MAX + 64];
    // "/" with ext4 and the label Data gives "/   EXT4 (Data)": the padding after the type is
    // trimmed before the label is added.
    std::snprintf(text, sizeof text, "%-3s %-8s ", fileSystem.mountPoint.c_str(), type.c_str());
    std::string description = text;
    while (!description.empty() && description.back() == ' ') description.pop_back();
    if (!label.empty()) description += " (" + label + ")";
    return description;
}

std::vector<std::string> PathPrefixes(const std::string& path) {
    std::vector<std::string> prefixes;
    if (path.empty() || path[0] != '/') return prefixes;
    // "/home/ann" gives "/", "/home" and "/home/ann", each entry a full path that extends the one
    // before it.
    prefixes.push_back("/");
    std::string prefix;
    std::istringstream parts(path.substr(1));
    for (std::string part; std::getline(parts, part, '/');) {
        if (part.empty()) break;
        prefix += "/" + part;
        prefixes.push_back(prefix);
    }
    return prefixes;
}

std::vector<std::string> Subfolders(const std::string& path) {
    std::vector<std::string> names;
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) return names;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat status {};
        // lstat looks at the link itself, so a link to a folder is not taken for a folder.
        if (lstat(JoinPath(path, name).c_str(), &status) == 0 && S_ISDIR(status.st_mode)) names.push_back(name);
    }
    closedir(directory);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string la = Lower(a), lb = Lower(b);
        // Names equal but for case fall back to the exact comparison, which puts "Data" before
        // "data" and keeps the order the same on every call.
        return la != lb ? la < lb : a < b;
    });
    return names;
}

bool SameButForCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::string ExpandFolderPath(const std::string& typed) {
    std::string path = typed;
    while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
    path.erase(0, path.find_first_not_of(" \t"));
    if (!path.empty() && path[0] == '~') {
        const std::size_t slash = path.find('/');
        // In "~ann/x" the slash is at 4, so the three characters "ann" are the user; "~" and "~/x"
        // give an empty name, which means this process's user.
        const std::string home = HomeOf(path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1));
        // An unknown user yields an empty result rather than a path with the "~" left in it.
        if (home.empty()) return std::string();
        path = home + (slash == std::string::npos ? std::string() : path.substr(slash));
    }
    if (path.empty() || path[0] != '/') return std::string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace nalo
