/*
 * Drives the library's read, list and find calls to their end and gathers the results for a test
 * to check. File content passes through an anonymous memory file, while listings add up batches
 * until one comes back short or with an error. What was gathered before an error is still
 * returned.
 */
#include "volume_helpers.h"

namespace testing_support {

CopyResult ReadWholeFile(VolumeContext* volume, std::uint32_t inode, std::uint32_t eventSemaphore,
                         std::uint32_t flags) {
    CopyResult result;
    int fd = memfd_create("copy", MFD_CLOEXEC);
    if (fd < 0) {
        result.code = 0xFFFFFFFF;
        return result;
    }
    result.code = JFSReadAll(volume, eventSemaphore, static_cast<std::uint32_t>(fd), inode, flags, &result.blocks);
    off_t size = lseek(fd, 0, SEEK_END);
    result.bytes.resize(static_cast<std::size_t>(size));
    // pread names its offset, so it starts at byte 0 although lseek has just moved to the end.
    if (size > 0) pread(fd, result.bytes.data(), result.bytes.size(), 0);
    close(fd);
    return result;
}

std::vector<FileEntry> ListDirectory(VolumeContext* volume, std::uint32_t inode, std::uint32_t all,
                                     std::uint32_t* code, std::uint32_t batchSize) {
    std::vector<FileEntry> listed;
    std::vector<FileEntry> batch(batchSize);
    std::uint32_t skip = 0;
    for (int rounds = 0; rounds < 200000; ++rounds) {
        std::uint32_t count = batchSize;
        std::uint32_t rc = JFSReadDir(volume, batch.data(), inode, 0, &count, skip, all);
        if (code) *code = rc;
        listed.insert(listed.end(), batch.begin(), batch.begin() + count);
        // A full batch may have more behind it: 32 entries in batches of 16 take a third call to
        // find the end.
        if (rc != 0 || count < batchSize) break;
        skip += count;
    }
    return listed;
}

std::vector<FileEntry> FindAll(VolumeContext* volume, std::uint32_t all, std::uint32_t* code) {
    std::vector<FileEntry> found;
    std::vector<FileEntry> batch(16);
    std::uint32_t start = 2;
    for (int rounds = 0; rounds < 100000; ++rounds) {
        std::uint32_t count = 16;
        std::uint32_t rc = JFSFind(volume, batch.data(), start, 0, &count, all);
        if (code) *code = rc;
        found.insert(found.end(), batch.begin(), batch.begin() + count);
        if (rc != 0 || count < 16) break;
        // Resumes just past the last inode reported: after a batch ending at inode 40 the search
        // starts at 41.
        start = batch[count - 1].inode + 1;
    }
    return found;
}

}  // namespace testing_support
