#include "mounted_volume.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace nalofs {

namespace {

constexpr std::uint32_t kMostPerCall = 1u << 30;
constexpr blksize_t kBlockSize = 4096;

timespec TimeOf(const InodeTime& time) {
    timespec at{};
    at.tv_sec = static_cast<time_t>(time.seconds);
    at.tv_nsec = time.nanoseconds < 1000000000u ? static_cast<long>(time.nanoseconds) : 0;
    return at;
}

}  // namespace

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

long MountedVolume::lookup(std::string_view path) const {
    std::optional<std::size_t> found = tree_.find(path);
    return found ? static_cast<long>(*found) : -ENOENT;
}

void MountedVolume::attributes(std::size_t index, struct stat& status) const {
    const MountNode& node = tree_.node(index);
    std::memset(&status, 0, sizeof status);
    // The volume's rights without the write bits: nothing here can be changed.
    status.st_mode = (node.directory ? S_IFDIR : S_IFREG) | node.permissions;
    status.st_nlink = node.directory ? 2 : 1;
    status.st_uid = owner_;
    status.st_gid = group_;
    status.st_size = static_cast<off_t>(std::min<std::uint64_t>(node.size, std::numeric_limits<off_t>::max()));
    status.st_blksize = kBlockSize;
    // In 512-byte units, rounded up; a damaged size at the top of the range must not overflow.
    status.st_blocks = status.st_size / 512 + (status.st_size % 512 != 0 ? 1 : 0);
    status.st_ino = index + 1;
    status.st_atim = TimeOf(node.access);
    status.st_mtim = TimeOf(node.modify);
    status.st_ctim = TimeOf(node.change);
}

int MountedVolume::listing(std::size_t index, std::vector<std::size_t>& children) const {
    const MountNode& node = tree_.node(index);
    if (!node.directory) return -ENOTDIR;
    children = node.children;
    return node.listCode != 0 ? -EIO : 0;
}

long MountedVolume::read(std::size_t index, char* buffer, std::size_t size, off_t offset) const {
    const MountNode& node = tree_.node(index);
    if (node.directory) return -EISDIR;
    if (offset < 0) return -EINVAL;
    const auto from = static_cast<std::uint64_t>(offset);
    if (from >= node.size || size == 0) return 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, node.size - from));
    std::uint32_t code = 0;
    VolumePool::Lease lease = pool_.take(code);
    if (lease.get() == nullptr) return -ErrnoOfCode(code);
    std::size_t done = 0;
    while (done < wanted) {
        auto length = static_cast<std::uint32_t>(std::min<std::size_t>(wanted - done, kMostPerCall));
        code = JFSRead(lease.get(), node.inode, node.stream, from + done, buffer + done, &length);
        if (code != 0 || length == 0) break;
        done += std::min<std::size_t>(length, wanted - done);
    }
    if (done == wanted) return static_cast<long>(done);
    return -(code != 0 ? ErrnoOfCode(code) : EIO);
}

long MountedVolume::attribute(std::size_t index, std::string_view name, char* value, std::size_t size) const {
    const MountNode& node = tree_.node(index);
    if (name != kStateAttribute || node.state.empty()) return -ENODATA;
    if (size == 0) return static_cast<long>(node.state.size());
    if (size < node.state.size()) return -ERANGE;
    std::memcpy(value, node.state.data(), node.state.size());
    return static_cast<long>(node.state.size());
}

long MountedVolume::attributeNames(std::size_t index, char* names, std::size_t size) const {
    const MountNode& node = tree_.node(index);
    if (node.state.empty()) return 0;
    const std::size_t needed = std::strlen(kStateAttribute) + 1;
    if (size == 0) return static_cast<long>(needed);
    if (size < needed) return -ERANGE;
    std::memcpy(names, kStateAttribute, needed);
    return static_cast<long>(needed);
}

}  // namespace nalofs
