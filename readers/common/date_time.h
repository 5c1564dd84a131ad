// Seconds since 1970 as the packed date and time words of a FileEntry.
#pragma once

#include <cstdint>

namespace readers {

struct PackedDateTime {
    std::uint16_t date = 0;  // (years since 1980) << 9 | month << 5 | day
    std::uint16_t time = 0;  // hours << 11 | minutes << 5 | seconds / 2
};

// Times before 1980 wrap around in unsigned arithmetic, as they always have.
PackedDateTime PackDateTime(std::uint32_t seconds);

}  // namespace readers
