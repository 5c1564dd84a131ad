/*
 * Answers file system requests from a tree handed over at construction, and goes to the volume
 * only for file contents. An ordinary read borrows a context from the pool and loops on JFSRead; a
 * partly overwritten file is copied once into an unnamed scratch file and read from there. The map
 * of those copies is the one piece of state here that changes after construction, and a mutex
 * guards it. Failures come back as negative errno values, library codes passing through
 * ErrnoOfCode first.
 */
#include "mounted_volume.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace nalofs {

namespace {

// JFSRead takes its length in 32 bits while a request's size is a size_t; pieces of at most 1 GiB
// keep the cast from cutting it.
constexpr std::uint32_t kMostPerCall = 1u << 30;
constexpr blksize_t kBlockSize = 4096;

// A nanosecond count of a whole second or more becomes 0, because a timespec's tv_nsec must stay
// below 1000000000.
timespec TimeOf(const InodeTime& time) {
    timespec at{};
    at.tv_sec = static_cast<time_t>(time.seconds);
    at.tv_nsec = time.nanoseconds < 1000000000u ? static_cast<long>(time.nanoseconds) : 0;
    return at;
}

// An unnamed file for a partial copy: in TMPDIR (or /tmp), else in memory.
int MakeScratchFile() {
    const char* folder = std::getenv("TMPDIR");
    // O_TMPFILE fails on file systems that do not support it; after any failure memory takes over.
    // Neither way leaves a name to remove: the copy goes when its descriptor is closed.
    int fd = open(folder != nullptr && *folder != '\0' ? folder : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    return fd >= 0 ? fd : memfd_create("nalofs-partial", MFD_CLOEXEC);
}

}  // namespace

// The values are positive; callers negate them.
int ErrnoOfCode(std::uint32_t code) {
    switch (code) {
        case 0: return 0;
        case 8: return ENOMEM;
        case JTE_CANCELLED: return ECANCELED;
        default: return EIO;
    }
}

MountedVolume::MountedVolume(MountTree tree, VolumePool& pool, uid_t owner, gid_t group)
    : tree_(std::move(tree)), pool_(pool), owner_(owner), group_(group) {}

MountedVolume::~MountedVolume() {
    // The map owns the descriptors of the partial copies, which stay open until here.
    for (const auto& [index, fd] : partials_) close(fd);
}

long MountedVolume::lookup(std::string_view path) const {
    std::optional<std::size_t> found = tree_.find(path);
    return found ? static_cast<long>(*found) : -ENOENT;
}

void MountedVolume::attributes(std::size_t index, struct stat& status) const {
    const MountNode& node = tree_.node(index);
    std::memset(&status, 0, sizeof status);
    // The volume's rights without the write bits: nothing here can be changed.
    status.st_mode = (node.directory ? S_IFDIR : node.link ? S_IFLNK : S_IFREG) | node.permissions;
    status.st_nlink = node.directory ? 2 : 1;
    status.st_uid = owner_;
    status.st_gid = group_;
    // The node's size is unsigned and may exceed what off_t holds; uncut, it would turn negative.
    status.st_size = static_cast<off_t>(std::min<std::uint64_t>(node.size, std::numeric_limits<off_t>::max()));
    status.st_blksize = kBlockSize;
    // In 512-byte units, rounded up; a damaged size at the top of the range must not overflow.
    status.st_blocks = status.st_size / 512 + (status.st_size % 512 != 0 ? 1 : 0);
    // The node's index, not its inode, which is 0 for each folder the mount made. Adding one gives
    // the root 1, so no node shows inode 0.
    status.st_ino = index + 1;
    status.st_atim = TimeOf(node.access);
    status.st_mtim = TimeOf(node.modify);
    status.st_ctim = TimeOf(node.change);
}

int MountedVolume::listing(std::size_t index, std::vector<std::size_t>& children) const {
    const MountNode& node = tree_.node(index);
    if (!node.directory) return -ENOTDIR;
    // Filled even when -EIO follows, so that the caller can still show the entries there are.
    children = node.children;
    return node.listCode != 0 ? -EIO : 0;
}

long MountedVolume::read(std::size_t index, char* buffer, std::size_t size, off_t offset) const {
    const MountNode& node = tree_.node(index);
    if (node.directory) return -EISDIR;
    if (offset < 0) return -EINVAL;
    const auto from = static_cast<std::uint64_t>(offset);
    if (from >= node.size || size == 0) return 0;
    // The test above keeps this subtraction from wrapping. 4096 bytes asked at offset 9000 of a
    // 10000-byte file become 1000.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, node.size - from));
    if (node.partial) return readPartial(index, buffer, wanted, from);
    std::uint32_t code = 0;
    VolumePool::Lease lease = pool_.take(code);
    if (lease.get() == nullptr) return -ErrnoOfCode(code);
    std::size_t done = 0;
    while (done < wanted) {
        auto length = static_cast<std::uint32_t>(std::min<std::size_t>(wanted - done, kMostPerCall));
        // `length` goes in as the room left and comes back as the bytes read, so it is set anew on
        // each turn.
        code = JFSRead(lease.get(), node.inode, node.stream, from + done, buffer + done, &length);
        if (code != 0 || length == 0) break;
        done += std::min<std::size_t>(length, wanted - done);
    }
    // Some bytes are not enough: a read that stopped early is an error, and one that stopped
    // without a code is EIO.
    if (done == wanted) return static_cast<long>(done);
    return -(code != 0 ? ErrnoOfCode(code) : EIO);
}

int MountedVolume::linkTarget(std::size_t index, char* buffer, std::size_t size) const {
    const MountNode& node = tree_.node(index);
    if (!node.link || size == 0) return -EINVAL;
    // One byte is held back for the ending zero: a 10-byte target in a buffer of 8 gives 7 bytes
    // and the zero.
    const long got = read(index, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(node.size, size - 1)), 0);
    if (got < 0) return static_cast<int>(got);
    buffer[got] = '\0';
    return 0;
}

int MountedVolume::partialCopy(std::size_t index) const {
    // Held while the copy is made, so a second reader of the same file waits and then finds it
    // instead of making another. First reads of other partial files wait as well.
    std::lock_guard<std::mutex> hold(partialsLock_);
    if (auto made = partials_.find(index); made != partials_.end()) return made->second;
    const MountNode& node = tree_.node(index);
    std::uint32_t code = 0;
    VolumePool::Lease lease = pool_.take(code);
    if (lease.get() == nullptr) return -ErrnoOfCode(code);
    int fd = MakeScratchFile();
    if (fd < 0) return -errno;
    std::uint64_t blocks = 0;
    code = JFSReadAll(lease.get(), 0, static_cast<std::uint32_t>(fd), node.inode, node.stream | JFSREADALL_PARTIAL,
                      &blocks);
    // A copy that ends in a hole may stop short of the size; the rest reads as zeros.
    if (code == 0 && ftruncate(fd, static_cast<off_t>(node.size)) != 0) code = ERROR_DISK_FULL;
    // A failed copy is not kept in the map, so the next read tries again.
    if (code != 0) {
        close(fd);
        return -ErrnoOfCode(code);
    }
    partials_.emplace(index, fd);
    return fd;
}

long MountedVolume::readPartial(std::size_t index, char* buffer, std::size_t size, std::uint64_t from) const {
    const int fd = partialCopy(index);
    if (fd < 0) return fd;
    std::size_t done = 0;
    while (done < size) {
        // pread leaves the shared descriptor's position alone, so threads can read one copy at
        // once without the lock. `size` was already cut to the file's end, which makes an early
        // end an error.
        ssize_t got = pread(fd, buffer + done, size - done, static_cast<off_t>(from + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return -EIO;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

long MountedVolume::attribute(std::size_t index, std::string_view name, char* value, std::size_t size) const {
    const MountNode& node = tree_.node(index);
    if (name != kStateAttribute || node.state.empty()) return -ENODATA;
    // The value is handed over without an ending zero, and a buffer too small gets -ERANGE rather
    // than a cut note.
    if (size == 0) return static_cast<long>(node.state.size());
    if (size < node.state.size()) return -ERANGE;
    std::memcpy(value, node.state.data(), node.state.size());
    return static_cast<long>(node.state.size());
}

long MountedVolume::attributeNames(std::size_t index, char* names, std::size_t size) const {
    const MountNode& node = tree_.node(index);
    if (node.state.empty()) return 0;
    // listxattr separates names by their ending zeros, so the zero counts: 15 characters need 16
    // bytes.
    const std::size_t needed = std::strlen(kStateAttribute) + 1;
    if (size == 0) return static_cast<long>(needed);
    if (size < needed) return -ERANGE;
    std::memcpy(names, kStateAttribute, needed);
    return static_cast<long>(needed);
}

}  // namespace nalofs
