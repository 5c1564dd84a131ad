/*
 * Decides whether a path is stored on the volume being read by comparing device numbers. The
 * volume is first turned into the numbers of its block devices, with sysfs supplying a partition's
 * own number; the destination's file system is then looked for among them. An empty device list
 * means no match.
 */
#include "destination_volume.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "disks.h"

namespace nalo {
namespace {

bool ReadFirstLine(const std::string& path, std::string& line) {
    std::ifstream in(path);
    return static_cast<bool>(std::getline(in, line));
}

// A sysfs "dev" file holds text such as "8:1", the major and minor numbers.
std::optional<dev_t> DeviceNumberOf(const std::string& sysfsDevFile) {
    std::string text;
    unsigned major = 0, minor = 0;
    if (!ReadFirstLine(sysfsDevFile, text) || std::sscanf(text.c_str(), "%u:%u", &major, &minor) != 2)
        return std::nullopt;
    return makedev(major, minor);
}

// The block device of the partition of `disk` that begins at `start` (512-byte sectors).
std::optional<dev_t> PartitionDevice(dev_t disk, std::uint64_t start) {
    std::string base = "/sys/dev/block/" + std::to_string(major(disk)) + ":" + std::to_string(minor(disk));
    char resolved[PATH_MAX];
    if (realpath(base.c_str(), resolved) == nullptr) return std::nullopt;
    std::string directory = resolved;
    // The resolved directory ends in the kernel's name for the disk, which its partitions'
    // directories begin with.
    std::string diskName = directory.substr(directory.rfind('/') + 1);
    for (unsigned index = 1; index < 256; ++index) {
        // Both naming styles are tried, as in "sda1" and "nvme0n1p1"; a name that does not exist
        // is passed over, so gaps in the numbering do no harm.
        for (const std::string& name : {diskName + std::to_string(index), diskName + "p" + std::to_string(index)}) {
            std::string line;
            if (!ReadFirstLine(directory + "/" + name + "/start", line)) continue;
            // The start sector identifies the partition, so the kernel's numbering need not agree
            // with the partition entry's.
            if (std::strtoull(line.c_str(), nullptr, 10) == start) return DeviceNumberOf(directory + "/" + name + "/dev");
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<dev_t> VolumeDevices(const std::string& drive, const PartitionEntry& partition) {
    std::string path = drive;
    if (partition.diskNumber != 0) {
        std::vector<std::string> disks = platform::PhysicalDiskPaths();
        // Disk numbers count from 1, and 0 means that `drive` itself is the path.
        if (partition.diskNumber > disks.size()) return {};
        path = disks[partition.diskNumber - 1];
    }
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) return {};
    // A volume path as it is; a partition of a whole disk (by number or by path) also
    // as the partition's own device.
    if (partition.diskNumber == 0 && partition.fileSystemName[0] == '\0') return {status.st_rdev};
    // st_rdev is the device a node stands for, while st_dev would be the file system holding the
    // node. The whole disk stays in the list even when its partition is not found.
    std::vector<dev_t> devices{status.st_rdev};
    if (auto device = PartitionDevice(status.st_rdev, partition.partitionStart)) devices.push_back(*device);
    return devices;
}

bool DestinationOnVolume(const std::string& destination, const std::vector<dev_t>& volumeDevices) {
    if (volumeDevices.empty()) return false;
    struct stat status {};
    std::string probe = destination;
    // A file that does not exist yet lies where its folder lies.
    while (stat(probe.c_str(), &status) != 0) {
        // The search starts before a trailing slash, so "/mnt/a/" goes up to "/mnt" and not to
        // "/mnt/a". Several missing levels are climbed the same way, and a relative name with no
        // slash left ends in false.
        std::size_t slash = probe.find_last_of('/', probe.size() > 1 ? probe.size() - 2 : 0);
        if (slash == std::string::npos) return false;
        probe = slash == 0 ? "/" : probe.substr(0, slash);
    }
    for (dev_t device : volumeDevices)
        if (status.st_dev == device) return true;
    return false;
}

}  // namespace nalo
