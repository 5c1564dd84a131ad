/*
 * Builds the tree of a mount in memory: the volume's live files first, then a folder of deleted
 * ones, filed under the folders they came from. Nodes sit in one vector and refer to each other by
 * index; a map from full path to index must stay in step with it, which MountTree::add sees to for
 * every node but the root. The root's index doubles as the answer "not added", so callers compare
 * with it before they use a result as a parent.
 */
#include "mount_tree.h"

#include <algorithm>

#include "saved_names.h"
#include "deleted_scan.h"
#include "directory_records.h"
#include "filter.h"

namespace nalofs {

namespace {

constexpr std::uint32_t kRootInode = 2;
// A name gets this many variants at most before the file is left out: only a damaged
// volume holds so many equal names in one folder.
constexpr unsigned kMostVariants = 100000;

InodeTime SecondsOnly(std::time_t seconds) { return InodeTime{seconds, 0, 0}; }

MountNode NodeOfRecord(const nalo::FileRecord& record) {
    MountNode node;
    node.name = nalo::SafeComponentName(record.fileName);
    node.directory = record.isDirectory();
    node.link = !node.directory && nalo::IsSymbolicLink(record);
    node.inode = static_cast<std::uint32_t>(record.inode);
    node.stream = record.stream;
    node.size = node.directory ? 0 : record.size;
    node.access = nalo::PreciseTime(record, nalo::RecordTime::Access);
    node.modify = nalo::PreciseTime(record, nalo::RecordTime::Write);
    // Without the volume's own change time, the list's "creation": on JFS its last change.
    node.change = (record.info.kept & INODE_INFO_TIMES) != 0 ? record.info.change
                                                            : SecondsOnly(nalo::TimeFromDateTime(record.creation));
    // A derived mode counts as much as a stored one; with neither, ShownPermissions falls back to
    // its defaults.
    const bool kept = (record.info.kept & (INODE_INFO_MODE | INODE_INFO_MODE_DERIVED)) != 0;
    node.permissions = MountTree::ShownPermissions(node.directory, kept ? std::optional(record.info.mode) : std::nullopt);
    return node;
}

// Relies on the walk giving a folder before its entries, since an entry is hung below a parent
// already in the map.
void AddLiveTree(MountTree& tree, VolumeContext* volume, bool ntfs) {
    std::vector<nalo::UnreadFolder> unread;
    // The walk names each entry by its path below the root, a folder's with a '/' after it.
    std::unordered_map<std::string, std::size_t> folders{{"", MountTree::kRoot}};
    nalo::StreamTree(nalo::VolumeFolders(volume, ntfs), kRootInode, [&](const std::string& entryPath, nalo::FileRecord& record) {
        std::string path = entryPath;
        if (!path.empty() && path.back() == '/') path.pop_back();
        std::size_t slash = path.rfind('/');
        // The parent keeps its '/' to match the map's keys: "docs/a.txt" gives "docs/", and
        // "a.txt" gives "", the root.
        std::string parentPath = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        auto parent = folders.find(parentPath);
        // A folder that add left out is not in the map, so everything below it is dropped here
        // too.
        if (parent == folders.end()) return;
        std::size_t index = tree.add(parent->second, NodeOfRecord(record));
        // Keyed by the walk's path, not the node's name, so entries still find a folder that was
        // renamed to a variant.
        if (index != MountTree::kRoot && record.isDirectory()) folders.emplace(entryPath, index);
    }, &unread);
    // A folder not read whole answers EIO after the entries that were read.
    for (const nalo::UnreadFolder& folder : unread)
        if (auto node = folders.find(folder.path); node != folders.end()) tree.at(node->second).listCode = folder.code;
}

std::string UnreadableNote(std::uint64_t size) {
    return "unreadable: nothing of its " + std::to_string(size) +
           " bytes can be read any more (its blocks were taken by another file or are lost)";
}

std::string PartlyTakenNote(const nalo::FileRecord& record) {
    return "partly overwritten: " + nalo::RecoverableText(record.recoverable) + " of its " +
           std::to_string(record.size) + " bytes are still its own; the blocks another file took read as zeros";
}

MountNode NodeOfDeleted(const nalo::FileRecord& record) {
    MountNode node = NodeOfRecord(record);
    node.deleted = true;
    // An empty file or a link gets no note about lost data.
    if (record.size == 0 || node.link) return node;
    if (record.noData) {
        // The node shows no bytes, while the note still tells the size the record gives.
        node.size = 0;
        node.state = UnreadableNote(record.size);
    } else if (record.partlyTaken()) {
        node.partial = true;
        node.state = PartlyTakenNote(record);
    }
    return node;
}

}  // namespace

// Drops every write and special bit and makes sure the owner can read, and enter a folder: a file
// stored as 0640 shows 0440, one stored as 0200 shows 0400, a folder stored as 0750 shows 0550.
std::uint32_t MountTree::ShownPermissions(bool directory, std::optional<std::uint32_t> stored) {
    constexpr std::uint32_t kReadAndEnter = 0555, kOwnerReads = 0400, kOwnerEnters = 0100;
    if (!stored) return directory ? 0555 : 0444;
    const std::uint32_t owner = directory ? kOwnerReads | kOwnerEnters : kOwnerReads;
    return (*stored & kReadAndEnter) | owner;
}

MountTree::MountTree(std::time_t made) : made_(made) {
    MountNode root;
    root.directory = true;
    root.inode = kRootInode;
    root.access = root.modify = root.change = SecondsOnly(made);
    root.permissions = ShownPermissions(true, std::nullopt);
    nodes_.push_back(root);
    byPath_.emplace("/", kRoot);
}

std::optional<std::size_t> MountTree::find(std::string_view path) const {
    auto found = byPath_.find(std::string(path));
    if (found == byPath_.end()) return std::nullopt;
    return found->second;
}

std::string MountTree::pathOf(std::size_t index) const {
    if (index == kRoot) return "/";
    std::string path;
    for (std::size_t at = index; at != kRoot; at = nodes_[at].parent) path = "/" + nodes_[at].name + path;
    return path;
}

std::size_t MountTree::add(std::size_t parent, MountNode node) {
    // pathOf gives "/" for the root, which would make "//name" here, a key that find is not asked
    // for with a plain path.
    const std::string folder = parent == kRoot ? std::string() : pathOf(parent);
    const std::string stem = node.name;
    for (unsigned n = 0; n < kMostVariants; ++n) {
        // Each variant is made from the first name, not from the variant before it.
        std::string name = nalo::NameVariant(stem, n);
        std::string path = folder + "/" + name;
        if (byPath_.count(path) != 0) continue;
        node.name = std::move(name);
        node.parent = parent;
        nodes_.push_back(std::move(node));
        byPath_.emplace(std::move(path), nodes_.size() - 1);
        // The parent is looked up by index after the push, which may have moved the nodes; a
        // reference taken before it would dangle.
        nodes_[parent].children.push_back(nodes_.size() - 1);
        return nodes_.size() - 1;
    }
    return kRoot;
}

std::size_t MountTree::addFolder(std::size_t parent, const std::string& name) {
    MountNode folder;
    folder.name = name;
    folder.directory = true;
    folder.access = folder.modify = folder.change = SecondsOnly(made_);
    folder.permissions = ShownPermissions(true, std::nullopt);
    return add(parent, std::move(folder));
}

// The live tree is already in place, so a live entry of this name keeps it and this folder gets a
// variant.
DeletedFolder::DeletedFolder(MountTree& tree) : tree_(tree), top_(tree.addFolder(MountTree::kRoot, kDeletedFolder)) {}

void DeletedFolder::place(const nalo::FileRecord& record) {
    std::size_t folder = folderOf(record.originalFolder);
    if (folder != MountTree::kRoot) tree_.add(folder, NodeOfDeleted(record));
}

// Makes the missing folders of the original path one part at a time and returns the last; an empty
// path gives the top folder itself. Empty parts are skipped: "a//b" leads to "/a" and then "/a/b".
// The loop stops once a folder could not be added.
std::size_t DeletedFolder::folderOf(const std::string& original) {
    std::size_t folder = top_;
    std::string path;
    for (std::size_t at = 0; at < original.size() && folder != MountTree::kRoot;) {
        std::size_t end = std::min(original.find('/', at), original.size());
        if (end > at) {
            std::string part = original.substr(at, end - at);
            path += "/" + part;
            auto made = made_.find(path);
            // Keyed by the original path, so two folders whose safe names come out equal stay
            // apart, and a failed add is remembered as the root's index.
            if (made == made_.end()) made = made_.emplace(path, tree_.addFolder(folder, nalo::SafeComponentName(part))).first;
            folder = made->second;
        }
        at = end + 1;
    }
    return folder;
}

MountTree BuildMountTree(VolumeContext* volume, std::uint32_t all, std::time_t now, std::uint32_t& scanCode,
                         bool ntfs) {
    MountTree tree(now);
    AddLiveTree(tree, volume, ntfs);
    DeletedFolder deleted(tree);
    // The tree is returned whatever the scan's code is, with the files placed up to then; the
    // caller judges the code.
    scanCode = nalo::ScanDeletedFiles(volume, all, [&deleted](std::vector<nalo::ScannedEntry>& batch, std::uint32_t) {
        for (const nalo::ScannedEntry& scanned : batch) deleted.place(scanned.record);
        return true;
    });
    return tree;
}

}  // namespace nalofs
