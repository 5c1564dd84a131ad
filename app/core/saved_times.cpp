#include "saved_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "codes.h"
#include "filter.h"
#include "result_codes.h"

namespace nalo {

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

std::uint32_t ApplyTimes(const std::string& path, const FileTimes& times) {
    if (!times.known()) return NO_ERROR;
    const struct timespec stamps[2] = {{times.access, times.accessNanoseconds}, {times.modify, times.modifyNanoseconds}};
    return utimensat(AT_FDCWD, path.c_str(), stamps, AT_SYMLINK_NOFOLLOW) == 0 ? NO_ERROR
                                                                              : platform::CodeFromErrno(errno);
}

}  // namespace nalo
