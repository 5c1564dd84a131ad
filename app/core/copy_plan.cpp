/*
 * Prepares what a save needs on the host side: usable names, output files, timestamps and a check
 * of where the destination lies. A name from the volume goes through SafeComponentName before
 * PartialName marks it, and both keep to one length limit, so a suffix added later still fits in a
 * component. VolumeDevices gathers device numbers that DestinationOnVolume compares with the
 * destination's file system; an empty list means no match. The functions keep no state between
 * calls.
 */
#include "copy_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>

#include "codes.h"
#include "disks.h"
#include "result_codes.h"

namespace nalo {
namespace {

// Room left in a component for " (nnn)" and ".incomplete".
constexpr std::size_t kLongestStoredName = NAME_MAX - 24;
// Counted in bytes with the dot. A longer tail after the last dot is treated as part of the name
// and may be cut.
constexpr std::size_t kLongestKeptExtension = 16;

// Takes an unsigned char so that UTF-8 bytes from 0x80 up are not negative and pass as ordinary
// characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Cuts a UTF-8 text to at most `bytes`, never inside a character.
std::string CutAtCharacter(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return std::string(text);
    // text[end] is the first byte dropped. If it is a continuation byte, the cut would split a
    // character, so it moves back to that character's lead byte: "aaé" (four bytes) cut at 3 gives
    // "aa".
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

// Where the extension begins: the last dot that is not the first character.
std::size_t ExtensionStart(const std::string& name) {
    // ".bashrc" has no extension and "a.tar.gz" has ".gz". Without one the result is the name's
    // size, so callers' substr(dot) is empty.
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name.size() : dot;
}

// With NAME_MAX at 255 the limit is 231 bytes: a 300-byte name ending in ".jpeg" keeps its first
// 226 bytes, or slightly fewer at a character boundary, plus those 5.
std::string Shorten(const std::string& name) {
    if (name.size() <= kLongestStoredName) return name;
    std::size_t dot = ExtensionStart(name);
    std::string extension = name.size() - dot <= kLongestKeptExtension ? name.substr(dot) : std::string();
    return CutAtCharacter(name, kLongestStoredName - extension.size()) + extension;
}

// O_EXCL makes the open fail with EEXIST for anything already under the name, even a dangling
// link, and CreateChosenFile relies on that code.
int OpenExclusive(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
}

bool ReadFirstLine(const std::string& path, std::string& line) {
    std::ifstream in(path);
    return static_cast<bool>(std::getline(in, line));
}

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
    // The sysfs entry is a link; the last component of its target is the kernel's name for the
    // disk, which the partition names are built from.
    if (realpath(base.c_str(), resolved) == nullptr) return std::nullopt;
    std::string directory = resolved;
    std::string diskName = directory.substr(directory.rfind('/') + 1);
    for (unsigned index = 1; index < 256; ++index) {
        // Partitions are named "sda1", or "nvme0n1p1" where the disk name ends in a digit, so both
        // forms are tried. Numbers may have gaps, hence a missing one is skipped and does not end
        // the search.
        for (const std::string& name : {diskName + std::to_string(index), diskName + "p" + std::to_string(index)}) {
            std::string line;
            if (!ReadFirstLine(directory + "/" + name + "/start", line)) continue;
            if (std::strtoull(line.c_str(), nullptr, 10) == start) return DeviceNumberOf(directory + "/" + name + "/dev");
        }
    }
    return std::nullopt;
}

}  // namespace

std::string SafeComponentName(std::string_view stored) {
    std::string name;
    name.reserve(stored.size());
    // Replaces byte for byte, so the length stays the same until Shorten; noteName depends on this
    // to tell a cut from a replacement.
    for (char c : stored) name += c == '/' || IsControl(static_cast<unsigned char>(c)) ? '_' : c;
    if (name.empty() || name == ".") return "_";
    if (name == "..") return "__";
    return Shorten(name);
}

std::string PartialName(std::string_view safeName) {
    constexpr std::string_view kMark = ".partial";
    std::string name(safeName);
    std::size_t dot = ExtensionStart(name);
    std::string extension = name.size() - dot <= kLongestKeptExtension ? name.substr(dot) : std::string();
    std::string stem = name.substr(0, name.size() - extension.size());
    // The stem gives way, never the mark or the extension: a 231-byte name ending in ".txt" has
    // its 227-byte stem cut to 219, and 219 + 8 + 4 is 231 again.
    if (stem.size() + kMark.size() + extension.size() > kLongestStoredName)
        stem = CutAtCharacter(stem, kLongestStoredName - kMark.size() - extension.size());
    return stem + std::string(kMark) + extension;
}

std::uint32_t CreateChosenFile(const std::string& path, int& fd) {
    // The user agreed to replace the file: a new one takes its place under its name, so
    // an existing file is never written into (and a link there is never followed).
    fd = OpenExclusive(path);
    if (fd < 0 && errno == EEXIST) {
        struct stat status {};
        // lstat looks at the entry itself, so a link to a directory is not refused here; unlink
        // then removes the link and leaves its target alone.
        if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return ERROR_ACCESS_DENIED;
        if (unlink(path.c_str()) != 0) return platform::CodeFromErrno(errno);
        // Still exclusive: if another process takes the name after the unlink, this fails and does
        // not overwrite that file.
        fd = OpenExclusive(path);
    }
    return fd >= 0 ? NO_ERROR : platform::CodeFromErrno(errno);
}

std::time_t TimeFromPacked(std::uint16_t date, std::uint16_t time) {
    return TimeFromDateTime(DateTimeFromPacked(date, time));
}

FileTimes TimesOf(const FileEntry& entry) {
    return {TimeFromPacked(entry.accessDate, entry.accessTime), TimeFromPacked(entry.writeDate, entry.writeTime)};
}

std::uint32_t ApplyTimes(int fd, const FileTimes& times) {
    if (!times.known()) return NO_ERROR;
    const struct timespec stamps[2] = {{times.access, times.accessNanoseconds}, {times.modify, times.modifyNanoseconds}};
    return futimens(fd, stamps) == 0 ? NO_ERROR : platform::CodeFromErrno(errno);
}

// Stamps a link itself, not its target. For a folder, call it after the last entry is made inside,
// since each new entry changes the folder's modification time.
std::uint32_t ApplyTimes(const std::string& path, const FileTimes& times) {
    if (!times.known()) return NO_ERROR;
    const struct timespec stamps[2] = {{times.access, times.accessNanoseconds}, {times.modify, times.modifyNanoseconds}};
    return utimensat(AT_FDCWD, path.c_str(), stamps, AT_SYMLINK_NOFOLLOW) == 0 ? NO_ERROR
                                                                              : platform::CodeFromErrno(errno);
}

int ProgressPercent(std::uint64_t done, std::uint64_t total, bool finished) {
    if (finished) return 100;
    if (total == 0) return 0;
    if (done >= total) return 99;
    // Floating point keeps done * 100 from overflowing 64 bits; the check below catches a quotient
    // rounded up to 100.
    int percent = static_cast<int>(static_cast<long double>(done) * 100 / total);
    return percent > 99 ? 99 : percent;
}

std::vector<dev_t> VolumeDevices(const std::string& drive, const PartitionEntry& partition) {
    std::string path = drive;
    if (partition.diskNumber != 0) {
        std::vector<std::string> disks = platform::PhysicalDiskPaths();
        // Disk numbers count from 1, with 0 meaning that `drive` itself is the path.
        if (partition.diskNumber > disks.size()) return {};
        path = disks[partition.diskNumber - 1];
    }
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) return {};
    // A volume path as it is; a partition of a whole disk (by number or by path) also
    // as the partition's own device.
    if (partition.diskNumber == 0 && partition.fileSystemName[0] == '\0') return {status.st_rdev};
    // The disk's own number stays in the list even when the partition is found, which covers a
    // file system mounted from the whole disk.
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
        // Starting at size - 2 skips a trailing slash: "/mnt/out/" goes up to "/mnt", not to
        // "/mnt/out".
        std::size_t slash = probe.find_last_of('/', probe.size() > 1 ? probe.size() - 2 : 0);
        if (slash == std::string::npos) return false;
        probe = slash == 0 ? "/" : probe.substr(0, slash);
    }
    for (dev_t device : volumeDevices)
        if (status.st_dev == device) return true;
    return false;
}

}  // namespace nalo
