/*
 * Opens volumes and images, answers questions about their size and layout, reads them by offset
 * and writes copies out. The queries work on an open descriptor: a block device is asked through
 * ioctl or sysfs, and other files get the file size or fixed defaults. ReadAt does not use the
 * descriptor's position, whereas CopyOutput mirrors it in its own counters, so nothing else may
 * move that descriptor until finish has run.
 */
#include "device_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <fstream>

#include "codes.h"
#include "result_codes.h"

namespace platform {
namespace {

constexpr int kFirstSafeDescriptor = 3;
constexpr std::uint32_t kDefaultHeads = 255;
constexpr std::uint32_t kDefaultSectorsPerTrack = 63;

bool IsBlockDevice(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISBLK(info.st_mode);
}

}  // namespace

// The cast matters: isalpha is undefined for a negative char, which a non-ASCII path can hold.
bool IsDriveLetterText(const std::string& path) {
    return path.size() == 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// On any failure fd is -1 and nothing stays open. On success the caller owns the descriptor and
// ends it with CloseFile.
std::uint32_t OpenReadOnly(const std::string& path, int& fd) {
    fd = -1;
    // Tested before the open, or a file that happens to be called "C:" in the current directory
    // would be taken for a volume.
    if (IsDriveLetterText(path)) return ERROR_INVALID_DRIVE;
    int opened = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (opened < 0) return CodeFromErrno(errno);
    struct stat info {};
    if (fstat(opened, &info) != 0 || !(S_ISBLK(info.st_mode) || S_ISREG(info.st_mode))) {
        close(opened);
        return ERROR_INVALID_DRIVE;
    }
    // O_NONBLOCK only kept the open from waiting on odd nodes; reads should block.
    fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    // With standard input closed, open can return 0. The duplicate gets the lowest free number
    // from 3 up, and the low one is closed again.
    if (opened < kFirstSafeDescriptor) {
        int moved = fcntl(opened, F_DUPFD_CLOEXEC, kFirstSafeDescriptor);
        // Saved at once, because close may overwrite errno.
        int error = errno;
        close(opened);
        if (moved < 0) return CodeFromErrno(error);
        opened = moved;
    }
    fd = opened;
    return NO_ERROR;
}

std::uint32_t CloseFile(int fd) { return close(fd) == 0 ? NO_ERROR : CodeFromErrno(errno); }

std::uint32_t QueryDeviceSize(int fd, std::uint64_t& bytes) {
    bytes = 0;
    if (IsBlockDevice(fd)) {
        std::uint64_t size = 0;
        // For a block device st_size does not give the capacity, so the kernel is asked.
        if (ioctl(fd, BLKGETSIZE64, &size) != 0) return CodeFromErrno(errno);
        bytes = size;
        return NO_ERROR;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) return CodeFromErrno(errno);
    bytes = static_cast<std::uint64_t>(info.st_size);
    return NO_ERROR;
}

std::uint32_t QuerySectorSize(int fd) {
    int size = 0;
    if (IsBlockDevice(fd) && ioctl(fd, BLKSSZGET, &size) == 0 && size > 0) return static_cast<std::uint32_t>(size);
    return 512;
}

DiskGeometry QueryDiskGeometry(int fd, std::uint64_t bytes) {
    DiskGeometry geometry;
    struct hd_geometry reported {};
    // A driver may answer with zero heads or sectors. Those answers are refused, since they would
    // make the cylinder size below zero and the division fail.
    if (IsBlockDevice(fd) && ioctl(fd, HDIO_GETGEO, &reported) == 0 && reported.heads != 0 &&
        reported.sectors != 0) {
        geometry.heads = reported.heads;
        geometry.sectorsPerTrack = reported.sectors;
    } else {
        geometry.heads = kDefaultHeads;
        geometry.sectorsPerTrack = kDefaultSectorsPerTrack;
    }
    // Sectors count as 512 bytes here whatever the device's logical size. With the defaults a
    // cylinder is 255 * 63 * 512 = 8225280 bytes, so a 1 GiB image has 130 cylinders and the
    // remainder is dropped.
    std::uint64_t cylinder = std::uint64_t{geometry.heads} * geometry.sectorsPerTrack * 512;
    std::uint64_t cylinders = bytes / cylinder;
    geometry.cylinders = cylinders > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(cylinders);
    return geometry;
}

std::uint64_t QueryPartitionStart(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISBLK(info.st_mode)) return 0;
    // Only partitions have a start attribute in sysfs. For a whole disk the read fails and the
    // result is 0, the same as for a partition whose start cannot be read.
    std::ifstream start("/sys/dev/block/" + std::to_string(major(info.st_rdev)) + ":" +
                        std::to_string(minor(info.st_rdev)) + "/start");
    std::uint64_t sector = 0;
    if (!(start >> sector)) return 0;
    return sector;
}

std::uint32_t WriteAll(int fd, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        // A write may take only part of the data, so the loop goes on from where it stopped; a
        // signal before any byte was written just repeats the call.
        ssize_t written = write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return CodeFromErrno(errno);
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return NO_ERROR;
}

// When a check fails the object stays in its non-sparse state, in which holes are written out as
// zeros. A pipe already fails at lseek.
CopyOutput::CopyOutput(int fd) : fd_(fd) {
    struct stat info {};
    off_t position = lseek(fd, 0, SEEK_CUR);
    int flags = fcntl(fd, F_GETFL);
    // Appending writes land at the end whatever the position: a seek would lose the hole.
    if (position < 0 || flags < 0 || (flags & O_APPEND) != 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    sparse_ = true;
    position_ = static_cast<std::uint64_t>(position);
    end_ = static_cast<std::uint64_t>(info.st_size);
}

std::uint32_t CopyOutput::write(const void* data, std::size_t length) {
    // After a failure part of the data may be in the file while the counters have not moved, so
    // the copy cannot be continued with this object.
    if (std::uint32_t code = WriteAll(fd_, data, length)) return code;
    position_ += length;
    if (position_ > end_) end_ = position_;
    return NO_ERROR;
}

std::uint32_t CopyOutput::writeZeros(std::uint64_t length) {
    static const unsigned char kZeros[64 * 1024] = {};
    while (length > 0) {
        std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof kZeros));
        if (std::uint32_t code = write(kZeros, step)) return code;
        length -= step;
    }
    return NO_ERROR;
}

std::uint32_t CopyOutput::hole(std::uint64_t length) {
    if (!sparse_) return writeZeros(length);
    // Old data under the hole must be overwritten, as a seek would leave it visible. At position
    // 100 in a file of 150 bytes, a hole of 200 writes 50 zeros, then skips 150 and stands at 300.
    std::uint64_t overData = position_ < end_ ? std::min(length, end_ - position_) : 0;
    if (std::uint32_t code = writeZeros(overData)) return code;
    std::uint64_t skip = length - overData;
    if (skip == 0) return NO_ERROR;
    // Compared by subtraction so that the sum cannot pass the largest file offset.
    if (skip > static_cast<std::uint64_t>(LLONG_MAX) - position_) return CodeFromErrno(EFBIG);
    if (lseek(fd_, static_cast<off_t>(skip), SEEK_CUR) < 0) return CodeFromErrno(errno);
    position_ += skip;
    return NO_ERROR;
}

std::uint32_t CopyOutput::finish() {
    // The position is beyond the end only when the last step was a seek. A seek alone does not
    // lengthen a file, so ftruncate sets the size; a later write would have done it already.
    if (!sparse_ || position_ <= end_) return NO_ERROR;
    if (ftruncate(fd_, static_cast<off_t>(position_)) != 0) return CodeFromErrno(errno);
    end_ = position_;
    return NO_ERROR;
}

ReadResult ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t length) {
    ReadResult result;
    auto* target = static_cast<unsigned char*>(buffer);
    while (result.bytes < length) {
        std::uint64_t position = offset + result.bytes;
        // An offset that off_t cannot hold counts as past the end of the device, not as a failed
        // read.
        if (position > static_cast<std::uint64_t>(LLONG_MAX)) {
            result.endOfFile = true;
            break;
        }
        ssize_t got = pread(fd, target + result.bytes, length - result.bytes, static_cast<off_t>(position));
        if (got < 0) {
            if (errno == EINTR) continue;
            result.code = CodeFromErrno(errno);
            break;
        }
        // The bytes read so far stay counted, so a caller can use the part before the end or
        // before an error.
        if (got == 0) {
            result.endOfFile = true;
            break;
        }
        result.bytes += static_cast<std::size_t>(got);
    }
    return result;
}

}  // namespace platform
