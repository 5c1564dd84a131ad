// The dates a saved file or folder gets: the volume's access and modification times.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "volume_records.h"

namespace nalo {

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
// Never through a link: a link's own times are set.
std::uint32_t ApplyTimes(const std::string& path, const FileTimes& times);

}  // namespace nalo
