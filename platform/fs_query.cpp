/*
 * Answers what file system a path holds and whether a disk or partition is in use. QueryFileSystem
 * first looks the device number up in the kernel's mount list, and falls back to a libblkid probe
 * when nothing is mounted there or the mount names just a FUSE driver. The partition checks follow
 * /sys from a disk, or from loop devices over an image, to a device number and look that up in the
 * same list. Mount text and the /sys root are passed in as arguments below the public entry
 * points, so the matching works on any text or tree.
 */
#include "fs_query.h"

#include <blkid/blkid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "codes.h"
#include "device_file.h"
#include "result_codes.h"

namespace platform {
namespace {

// The names are compared as mountinfo spells them, so this test has to come before
// NormalizeFileSystemName changes the case.
bool IsRemoteType(const std::string& type) {
    static const std::set<std::string> remote = {"nfs",  "nfs4",      "cifs", "smb3", "smbfs",
                                                 "9p",   "afs",       "ceph", "ncpfs", "coda",
                                                 "fuse.sshfs", "fuse.glusterfs", "glusterfs"};
    return remote.count(type) != 0;
}

// FUSE mounts name the driver, not the format, so such a device is probed instead.
bool NamesFormat(const std::string& type) { return type.rfind("fuse", 0) != 0; }

std::string ReadMountinfo() {
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A JFS volume whose primary superblock is damaged still has its copy at 0xF000; the
// probe looks at the primary only, and a recovery tool must not lose such a volume.
bool HasJfsSecondarySuperblock(const std::string& path) {
    int fd = -1;
    if (OpenReadOnly(path, fd) != NO_ERROR) return false;
    unsigned char magic[4] = {};
    ReadResult read = ReadAt(fd, 0xF000, magic, sizeof magic);
    CloseFile(fd);
    return read.complete() && std::memcmp(magic, "JFS1", 4) == 0;
}

// A probe that opens but recognises nothing is still a success with an empty type; an error code
// means the probe could not be created.
std::uint32_t ProbeType(const std::string& path, std::string& type) {
    type.clear();
    blkid_probe probe = blkid_new_probe_from_filename(path.c_str());
    // Without an errno there is nothing to map, and CodeFromErrno(0) would report success, so the
    // general failure stands in.
    if (probe == nullptr) return errno != 0 ? CodeFromErrno(errno) : ERROR_GEN_FAILURE;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE);
    const char* found = nullptr;
    // blkid_do_safeprobe also answers non-zero when signatures conflict, so an ambiguous volume
    // gets no type here. The found text belongs to the probe and is copied before the probe is
    // freed.
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "TYPE", &found, nullptr) == 0)
        type = NormalizeFileSystemName(found);
    blkid_free_probe(probe);
    if (type.empty() && HasJfsSecondarySuperblock(path)) type = "JFS";
    return NO_ERROR;
}

}  // namespace

std::string QueryVolumeLabel(int fd, std::uint64_t offset, std::uint64_t bytes) {
    // blkid_loff_t is signed, so a larger value would turn negative in the casts below.
    if (offset > INT64_MAX || bytes > INT64_MAX) return "";
    blkid_probe probe = blkid_new_probe();
    if (probe == nullptr) return "";
    std::string label;
    if (blkid_probe_set_device(probe, fd, static_cast<blkid_loff_t>(offset), static_cast<blkid_loff_t>(bytes)) == 0) {
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
        const char* found = nullptr;
        if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "LABEL", &found, nullptr) == 0)
            label = found;
    }
    blkid_free_probe(probe);
    return label;
}

// Both kernel driver names for NTFS give one name; other types are just put in upper case, so
// "ext4" becomes "EXT4".
std::string NormalizeFileSystemName(const std::string& type) {
    if (type == "ntfs" || type == "ntfs3") return "NTFS";
    std::string upper = type;
    // The lambda takes unsigned char because toupper is undefined for negative values other than
    // EOF.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// The third field of a mountinfo line is the device number. For 8:1, the line "29 1 8:1 / / rw
// shared:1 - ext4 /dev/sda1 rw" gives "ext4". The first matching line with a type wins.
std::string MountedTypeOf(const std::string& mountinfo, unsigned deviceMajor, unsigned deviceMinor) {
    const std::string wanted = std::to_string(deviceMajor) + ":" + std::to_string(deviceMinor);
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, device;
        if (!(fields >> id >> parent >> device) || device != wanted) continue;
        // The number of optional fields before the separator varies, so the type is found by the "
        // - " and not by counting fields.
        std::size_t separator = line.find(" - ");
        if (separator == std::string::npos) continue;
        std::istringstream tail(line.substr(separator + 3));
        std::string type;
        if (tail >> type) return type;
    }
    return {};
}

// Answers for this exact device number: a whole disk with a mounted partition is not itself
// mounted.
bool IsMountedBlockDevice(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return false;
    return !MountedTypeOf(ReadMountinfo(), major(info.st_rdev), minor(info.st_rdev)).empty();
}

namespace {

std::string FirstLineOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A "major:minor" text mounted according to mountinfo.
bool DeviceMounted(const std::string& mountinfo, const std::string& device) {
    unsigned major = 0, minor = 0;
    // A missing dev file reads as an empty text, fails here and counts as not mounted.
    if (std::sscanf(device.c_str(), "%u:%u", &major, &minor) != 2) return false;
    return !MountedTypeOf(mountinfo, major, minor).empty();
}

// A partition of the block device whose /sys directory is `deviceDir`, starting at
// `startSector`, that is mounted.
bool PartitionOfDeviceMounted(const std::filesystem::path& deviceDir, const std::string& mountinfo,
                              std::uint64_t startSector) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(deviceDir, error)) {
        std::string start = FirstLineOf(entry.path() / "start");
        // Subdirectories that are not partitions have no start file; without the empty test they
        // would read as sector 0.
        if (start.empty() || std::strtoull(start.c_str(), nullptr, 10) != startSector) continue;
        if (DeviceMounted(mountinfo, FirstLineOf(entry.path() / "dev"))) return true;
    }
    return false;
}

}  // namespace

bool PartitionMountedIn(const std::string& sysRoot, const std::string& mountinfo, const std::string& diskPath,
                        std::uint64_t startSector) {
    namespace fs = std::filesystem;
    struct stat info {};
    // A path that cannot be examined counts as not mounted, so false does not prove that the
    // partition is free.
    if (stat(diskPath.c_str(), &info) != 0) return false;
    if (S_ISBLK(info.st_mode)) {
        fs::path deviceDir = fs::path(sysRoot) / "dev/block" /
                             (std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev)));
        return PartitionOfDeviceMounted(deviceDir, mountinfo, startSector);
    }
    if (!S_ISREG(info.st_mode)) return false;
    std::error_code error;
    // Both this path and each backing file are resolved before they are compared, so a symbolic
    // link or a relative path still matches its image.
    fs::path image = fs::weakly_canonical(diskPath, error);
    for (const auto& loop : fs::directory_iterator(fs::path(sysRoot) / "block", error)) {
        if (loop.path().filename().string().rfind("loop", 0) != 0) continue;
        std::string backing = FirstLineOf(loop.path() / "loop/backing_file");
        if (backing.empty() || fs::weakly_canonical(backing, error) != image) continue;
        std::uint64_t offset = std::strtoull(FirstLineOf(loop.path() / "loop/offset").c_str(), nullptr, 10);
        // Loop offsets are in bytes and partition starts in 512-byte sectors: start 2048 matches
        // offset 1048576.
        if (offset == startSector * 512 && DeviceMounted(mountinfo, FirstLineOf(loop.path() / "dev"))) return true;
        // A loop device over the whole image has its partitions as subdirectories, as a disk has,
        // so the same search serves it.
        if (offset == 0 && PartitionOfDeviceMounted(loop.path(), mountinfo, startSector)) return true;
    }
    return false;
}

bool IsPartitionMounted(const std::string& diskPath, std::uint64_t startSector) {
    return PartitionMountedIn("/sys", ReadMountinfo(), diskPath, startSector);
}

// An empty type with NO_ERROR means nothing was recognised, so callers have to test both. Regular
// files always go to the probe, since their own device number would name the file system they are
// stored on.
std::uint32_t QueryFileSystem(const std::string& path, std::string& type) {
    type.clear();
    if (IsDriveLetterText(path)) return ERROR_INVALID_DRIVE;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return CodeFromErrno(errno);
    std::string mounted;
    // A block device is looked up by the number it stands for (st_rdev), a directory by the device
    // it lies on (st_dev).
    if (S_ISBLK(info.st_mode))
        mounted = MountedTypeOf(ReadMountinfo(), major(info.st_rdev), minor(info.st_rdev));
    else if (S_ISDIR(info.st_mode))
        mounted = MountedTypeOf(ReadMountinfo(), major(info.st_dev), minor(info.st_dev));
    else if (!S_ISREG(info.st_mode))
        return ERROR_INVALID_DRIVE;

    // Remote types are tested first because "fuse.sshfs" would otherwise fail NamesFormat and be
    // treated as a local FUSE mount. A "fuseblk" mount does go on to the probe.
    if (IsRemoteType(mounted)) {
        type = kRemoteFileSystem;
        return NO_ERROR;
    }
    if (!mounted.empty() && NamesFormat(mounted)) {
        type = NormalizeFileSystemName(mounted);
        return NO_ERROR;
    }
    if (S_ISDIR(info.st_mode)) return NO_ERROR;  // a directory of a FUSE mount: nothing to probe
    return ProbeType(path, type);
}

// Facts are filled step by step, so on failure the earlier ones remain: a mounted directory gets
// its type, then fails with the code of OpenReadOnly.
std::uint32_t QueryVolumeFacts(const std::string& path, VolumeFacts& facts) {
    facts = VolumeFacts{};
    if (std::uint32_t code = QueryFileSystem(path, facts.type)) return code;
    int fd = -1;
    if (std::uint32_t code = OpenReadOnly(path, fd)) return code;
    std::uint32_t code = QueryDeviceSize(fd, facts.bytes);
    // The size comes first because it bounds the area the label probe searches. A missing label
    // leaves the code at NO_ERROR.
    if (code == NO_ERROR) facts.label = QueryVolumeLabel(fd, 0, facts.bytes);
    CloseFile(fd);
    return code;
}

}  // namespace platform
