// Read-only access to block devices and volume images by byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct DiskGeometry {
    std::uint32_t cylinders = 0;
    std::uint32_t heads = 0;
    std::uint32_t sectorsPerTrack = 0;
};

// Opens a block device or a regular file read-only. The descriptor is never 0, 1 or 2,
// so a closed standard stream cannot be mistaken for a device. Anything else (a
// directory, a pipe) is not a volume and gives 15.
std::uint32_t OpenReadOnly(const std::string& path, int& fd);

// A drive-letter text such as "C:": it names no volume on this platform.
bool IsDriveLetterText(const std::string& path);
std::uint32_t CloseFile(int fd);

std::uint32_t QueryDeviceSize(int fd, std::uint64_t& bytes);
// Logical sector size of a block device; 512 for an image file.
std::uint32_t QuerySectorSize(int fd);
// The device's own geometry when it reports one, else 255 heads and 63 sectors per
// track with the cylinders the size gives.
DiskGeometry QueryDiskGeometry(int fd, std::uint64_t bytes);
// First sector of a partition block device on its disk; 0 for anything else.
std::uint64_t QueryPartitionStart(int fd);

struct ReadResult {
    std::uint32_t code = 0;     // platform code of a failed read, 0 otherwise
    std::size_t bytes = 0;      // bytes delivered into the buffer
    bool endOfFile = false;     // the device ended before the range did
    bool complete() const { return code == 0 && !endOfFile; }
};

// Writes every byte to a descriptor (the caller's output file): 0 or the platform code.
std::uint32_t WriteAll(int fd, const void* data, std::size_t length);

// Reads the whole range unless the device fails or ends first.
ReadResult ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t length);

}  // namespace platform
