// What saving recovered files needs besides the library: names that stay inside the
// chosen folder, new files and folders that never replace anything, the dates a copy
// gets, the progress figures, and whether a destination lies on the volume being read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter.h"
#include "new_names.h"
#include "volume_records.h"

namespace nalo {

// A name from the volume as one path component: '/', NUL and control characters become
// '_'; an empty name, "." and ".." become "_" and "__"; a name longer than a
// component may be is cut at a character boundary, keeping a short extension.
std::string SafeComponentName(std::string_view stored);

// The name of a partial copy (another file took part of the data; zeros stand there):
// ".partial" before a short extension ("report.partial.txt"), else at the end; still
// one safe component of at most the stored length.
std::string PartialName(std::string_view safeName);

// New names beside existing ones, shared with the rescue program.
using platform::CreateNewFile;
using platform::CreateNewFolder;
using platform::JoinPath;
using platform::kIncompleteSuffix;
using platform::MarkIncomplete;
using platform::NameVariant;

// The same for the full path a user chose in the save-as dialog: replaces nothing
// either, but takes exactly that name (the caller asked about an existing file).
std::uint32_t CreateChosenFile(const std::string& path, int& fd);
// Access and modification time of a copy; none known when both are 0.
struct FileTimes {
    std::time_t access = 0;
    std::time_t modify = 0;
    long accessNanoseconds = 0;
    long modifyNanoseconds = 0;
    bool known() const { return access != 0 || modify != 0; }
    static FileTimes Of(const InodeTime& access, const InodeTime& modify) {
        return {static_cast<std::time_t>(access.seconds), static_cast<std::time_t>(modify.seconds),
                static_cast<long>(access.nanoseconds), static_cast<long>(modify.nanoseconds)};
    }
};
// A packed date and time word pair of a FileEntry (UTC) as seconds since 1970.
std::time_t TimeFromPacked(std::uint16_t date, std::uint16_t time);
FileTimes TimesOf(const FileEntry& entry);
std::uint32_t ApplyTimes(int fd, const FileTimes& times);
std::uint32_t ApplyTimes(const std::string& path, const FileTimes& times);

// Percent of `done` in `total`, truncated. Only a finished part reaches 100: while it is
// still being written the figure stops at 99, however many blocks were counted.
int ProgressPercent(std::uint64_t done, std::uint64_t total, bool finished);

// The device numbers a volume is read from: the block device of a volume path, or the
// partition's block device (and its disk) for a physical-disk partition. An image file
// gives none, so nothing is ever on the same drive as an image.
std::vector<dev_t> VolumeDevices(const std::string& drive, const PartitionEntry& partition);
// Whether `destination` (an existing folder, or a file whose folder exists) lies on a
// file system mounted from one of those devices.
bool DestinationOnVolume(const std::string& destination, const std::vector<dev_t>& volumeDevices);

}  // namespace nalo
