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

// The caller's output file of a copy, written from its current position on. A hole
// goes out as a hole into a regular file (a seek past it, the size set by finish) and
// as zeros into anything else (a pipe, a device, a file open for appending), so a sparse
// file, or a size a damaged record lies about, costs no space on the destination.
class CopyOutput {
public:
    explicit CopyOutput(int fd);
    std::uint32_t write(const void* data, std::size_t length);
    // `length` bytes of zeros. Where the file already held data they are written.
    std::uint32_t hole(std::uint64_t length);
    // Makes the file reach the end of a hole it ends with.
    std::uint32_t finish();
    bool sparse() const { return sparse_; }

private:
    std::uint32_t writeZeros(std::uint64_t length);
    int fd_;
    bool sparse_ = false;
    std::uint64_t position_ = 0;  // where the next byte goes
    std::uint64_t end_ = 0;       // the file's size as far as it is known
};

// Reads the whole range unless the device fails or ends first.
ReadResult ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t length);

}  // namespace platform
