// A whole-disk image with one primary JFS partition and two logical ones in an extended
// partition of a chosen type: the kernel numbers them 1, 5 and 6.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "test_support.h"

namespace extended_disk {

constexpr std::uint64_t kVolumeSectors = 32 * 1024 * 1024 / 512;
constexpr std::uint64_t kGap = 2048;
constexpr std::uint64_t kExtended = kGap + kVolumeSectors + kGap;  // the first extended boot record
constexpr std::uint64_t kSecondRecord = kVolumeSectors + kGap;    // the next one, from kExtended
// Partitions 1, 5 and 6: where they begin, and the volume each holds.
constexpr std::uint64_t kStarts[3] = {kGap, kExtended + kGap, kExtended + kSecondRecord + kGap};
inline const char* const kVolumes[3] = {"jfs-legacy.img", "jfs-os2.img", "jfs-indexed.img"};

inline void PutEntry(std::vector<std::uint8_t>& disk, std::uint64_t table, int slot, std::uint8_t type,
                     std::uint64_t first, std::uint64_t count) {
    std::uint8_t* entry = &disk[table * 512 + 446 + 16 * slot];
    entry[4] = type;
    for (int b = 0; b < 4; ++b) {
        entry[8 + b] = static_cast<std::uint8_t>(first >> (8 * b));
        entry[12 + b] = static_cast<std::uint8_t>(count >> (8 * b));
    }
    disk[table * 512 + 510] = 0x55;
    disk[table * 512 + 511] = 0xAA;
}

// Writes the disk to `path`.
inline void Make(const std::string& path, std::uint8_t extendedType) {
    std::vector<std::uint8_t> disk((kStarts[2] + kVolumeSectors + kGap) * 512, 0);
    PutEntry(disk, 0, 0, 0x35, kStarts[0], kVolumeSectors);
    PutEntry(disk, 0, 1, extendedType, kExtended, 2 * kSecondRecord);
    PutEntry(disk, kExtended, 0, 0x35, kGap, kVolumeSectors);
    PutEntry(disk, kExtended, 1, extendedType, kSecondRecord, kSecondRecord);
    PutEntry(disk, kExtended + kSecondRecord, 0, 0x35, kGap, kVolumeSectors);
    for (int i = 0; i < 3; ++i) {
        std::vector<std::uint8_t> volume = testing_support::ReadFileBytes(fixtures::ImagePath(kVolumes[i]));
        std::memcpy(&disk[kStarts[i] * 512], volume.data(), std::min<std::size_t>(volume.size(), kVolumeSectors * 512));
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
}

}  // namespace extended_disk
