/*
 * Finds disks, their partitions and volumes through /sys and turns the kernel's names into /dev
 * paths. PhysicalDiskPaths builds the numbered list that OpenPhysicalDisk indexes, and it is
 * rebuilt on each call, so a number holds only while the set of disks stays the same. VolumePaths
 * instead asks QueryFileSystem about each block device and keeps those with a local type.
 */
#include "disks.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "device_file.h"
#include "fs_query.h"
#include "result_codes.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// Empty items are skipped: "a::b" gives "a" and "b", and an empty text gives an empty list.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// A directory that cannot be opened gives an empty list. Directory order is not defined, so the
// sort is what keeps disk numbers repeatable; it compares text, which puts "sdaa" before "sdb".
std::vector<std::string> SysfsNames(const char* directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

std::optional<std::string> PartitionDeviceOf(const std::string& diskPath, std::uint64_t startSector) {
    struct stat info {};
    if (stat(diskPath.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return std::nullopt;
    const fs::path disk =
        fs::path("/sys/dev/block") / (std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev)));
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(disk, error)) {
        const std::string start = FirstLine(entry.path() / "start");
        // Entries without a start file are not partitions. The empty test matters because strtoull
        // would read such a text as 0 and match a search for sector 0.
        if (start.empty() || std::strtoull(start.c_str(), nullptr, 10) != startSector) continue;
        const fs::path device = fs::path("/dev") / entry.path().filename();
        if (stat(device.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) return device.string();
    }
    return std::nullopt;
}

bool IsOfferedDiskName(const std::string& name, bool hasBackingFile) {
    // regex_match needs the whole name to fit, so "sda" passes while the partitions "sda1" and
    // "nvme0n1p1" do not.
    static const std::regex disk(R"((sd|vd|hd|xvd)[a-z]+|nvme[0-9]+n[0-9]+|mmcblk[0-9]+)");
    static const std::regex loop(R"(loop[0-9]+)");
    if (std::regex_match(name, disk)) return true;
    return hasBackingFile && std::regex_match(name, loop);
}

std::vector<std::string> PhysicalDiskPaths() {
    // A variable that is set but empty still counts, and yields no disks at all.
    if (const char* listed = std::getenv("NALO_DISKS")) return SplitList(listed);
    std::vector<std::string> disks;
    for (const std::string& name : SysfsNames("/sys/block")) {
        std::error_code error;
        bool backed = fs::exists("/sys/block/" + name + "/loop/backing_file", error);
        if (IsOfferedDiskName(name, backed)) disks.push_back("/dev/" + name);
    }
    return disks;
}

std::uint32_t OpenPhysicalDisk(std::uint32_t diskNumber, int& fd) {
    fd = -1;
    std::vector<std::string> disks = PhysicalDiskPaths();
    // Zero is refused before the subtraction below, which would otherwise wrap.
    if (diskNumber == 0 || diskNumber > disks.size()) return ERROR_INVALID_DRIVE;
    return OpenReadOnly(disks[diskNumber - 1], fd);
}

std::vector<std::string> VolumePaths() {
    std::vector<std::string> volumes;
    for (const std::string& name : SysfsNames("/sys/class/block")) {
        std::string path = "/dev/" + name;
        std::string type;
        if (QueryFileSystem(path, type) == NO_ERROR && !type.empty() && type != kRemoteFileSystem)
            volumes.push_back(path);
    }
    return volumes;
}

}  // namespace platform
