// What the mount shows: the volume's live tree at the top and every deleted file under
// ".deleted/", each under the folder it was in when the volume still tells it. Built once
// when the volume is mounted and never changed after, so any number of threads may read
// it at once.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "file_record.h"
#include "tessel.h"

namespace nalofs {

inline constexpr const char* kDeletedFolder = ".deleted";
inline constexpr const char* kStateAttribute = "user.nalo.state";

struct MountNode {
    std::string name;
    std::size_t parent = 0;
    bool directory = false;
    bool deleted = false;
    bool link = false;        // a symbolic link: its data is its target, which readlink gives
    std::uint32_t inode = 0;  // 0 for a folder the mount made to hold deleted files
    std::uint32_t stream = 0; // a named stream's ordinal (file:stream); 0: the file's data
    std::uint64_t size = 0;   // what reads give: 0 for a file nothing can be read of
    // A deleted file another file took some blocks of: read as its partial copy, the
    // taken blocks as zeros, never the other file's bytes.
    bool partial = false;
    InodeTime access{}, modify{}, change{};
    // The rights the volume keeps (none kept: 0555/0444), never writable, always readable
    // and enterable by the owner of the mount.
    std::uint32_t permissions = 0;
    std::string state;        // the note of kStateAttribute; empty: none
    std::uint32_t listCode = 0;  // a directory the volume could not list whole
    std::vector<std::size_t> children;  // in the volume's order
};

class MountTree {
public:
    static constexpr std::size_t kRoot = 0;

    explicit MountTree(std::time_t made);

    // The rights shown for what the volume keeps as `stored` (INODE_INFO_MODE), or for a
    // file or folder whose rights it does not keep.
    static std::uint32_t ShownPermissions(bool directory, std::optional<std::uint32_t> stored);
    const MountNode& node(std::size_t index) const { return nodes_[index]; }
    MountNode& at(std::size_t index) { return nodes_[index]; }
    std::size_t size() const { return nodes_.size(); }
    // The node of a path from the mount's root ("/", "/a/b"), if there is one.
    std::optional<std::size_t> find(std::string_view path) const;
    std::string pathOf(std::size_t index) const;

    // Adds `node` inside `parent` under its name, or under the first free variant of it
    // ("name (1).ext") when the folder holds that name already; its index (kRoot when
    // no variant was free).
    std::size_t add(std::size_t parent, MountNode node);
    // A folder the mount makes inside `parent`, dated as the mount.
    std::size_t addFolder(std::size_t parent, const std::string& name);

private:
    std::vector<MountNode> nodes_;
    std::unordered_map<std::string, std::size_t> byPath_;
    std::time_t made_;
};

// ".deleted/" of a tree, made at once: each deleted file goes into the folder it was in
// when the volume tells it (made once for all of its files; "/" and "" are the top), its
// name made safe and, where taken, a free variant of it; a file nothing can be read of
// any more is shown with size 0 and the note of kStateAttribute.
class DeletedFolder {
public:
    explicit DeletedFolder(MountTree& tree);
    void place(const nalo::FileRecord& record);

private:
    std::size_t folderOf(const std::string& original);

    MountTree& tree_;
    std::size_t top_;
    std::unordered_map<std::string, std::size_t> made_;  // original folder -> its node
};

// Reads the live tree below the root and scans for deleted files (JFSFind with `all`).
// `scanCode`: 0, or the code that ended the scan early (what was found stays). On NTFS
// (`ntfs`) the root leaves out the volume's own metadata files, as the recovery listing does.
MountTree BuildMountTree(VolumeContext* volume, std::uint32_t all, std::time_t now, std::uint32_t& scanCode,
                         bool ntfs = false);

}  // namespace nalofs
