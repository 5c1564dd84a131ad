// The mount's answers, apart from FUSE: attributes, listings, extended attributes and
// reads of the tree's files, each an errno-style result (0 or a byte count, or -errno).
// Every member may run on any number of threads at once.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "mount_tree.h"
#include "volume_pool.h"

namespace nalofs {

// The errno of a library code met while reading: EIO for damage and I/O alike, ENOMEM
// and ECANCELED kept apart.
int ErrnoOfCode(std::uint32_t code);

class MountedVolume {
public:
    MountedVolume(MountTree tree, VolumePool& pool, uid_t owner, gid_t group);

    const MountTree& tree() const { return tree_; }
    // The node of a path, or -ENOENT.
    long lookup(std::string_view path) const;
    void attributes(std::size_t index, struct stat& status) const;
    // The names inside a directory; -EIO after them when the volume could not list it whole.
    int listing(std::size_t index, std::vector<std::size_t>& children) const;
    // Bytes of a file from `offset`: all asked for up to its end, or -EIO. Never fewer
    // inside the file: a short answer would read as its end.
    long read(std::size_t index, char* buffer, std::size_t size, off_t offset) const;
    // readlink: a link's target, cut to `size` with its ending zero; -EINVAL for a node
    // that is no link, -EIO when its target cannot be read.
    int linkTarget(std::size_t index, char* buffer, std::size_t size) const;
    // getxattr/listxattr: with size 0 the room needed.
    long attribute(std::size_t index, std::string_view name, char* value, std::size_t size) const;
    long attributeNames(std::size_t index, char* names, std::size_t size) const;

    ~MountedVolume();
    MountedVolume(const MountedVolume&) = delete;
    MountedVolume& operator=(const MountedVolume&) = delete;

private:
    long readPartial(std::size_t index, char* buffer, std::size_t size, std::uint64_t from) const;
    // The partial copy of a partly overwritten file, made at its first read: a descriptor,
    // or -errno.
    int partialCopy(std::size_t index) const;

    MountTree tree_;
    VolumePool& pool_;
    uid_t owner_;
    gid_t group_;
    mutable std::mutex partialsLock_;
    mutable std::map<std::size_t, int> partials_;  // node -> its partial copy, unlinked
};

}  // namespace nalofs
