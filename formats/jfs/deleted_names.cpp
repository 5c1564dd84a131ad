#include "deleted_names.h"

#include <algorithm>
#include <bitset>
#include <set>

#include "inode.h"

namespace jfs {
namespace {

// An entry as one log record shows it.
struct NameCandidate {
    std::uint64_t order = 0;
    std::uint32_t directory = 0;
    std::uint32_t inode = 0;
    Name name;
};

using SlotAt = std::function<std::optional<platform::ByteView>(int slot)>;
// Slots of one node (a page has 128 at the most).
constexpr std::size_t kMostSlots = 128;
using SlotSet = std::bitset<kMostSlots>;

constexpr int kContinuationCharacters = 15;
constexpr int kRootTableAt = 24;
constexpr int kRootTableSize = 8;
constexpr int kMaxFolderDepth = 256;

bool Printable(std::uint16_t c) { return c >= 0x20 && c != 0x7F && c != '/'; }

// The name of the entry whose head is `slot` (an entry in use or a freed one: both keep
// the chain at byte 4, the length at byte 5 and the characters from byte 6), when every
// character is there and printable.
std::optional<Name> DecodeEntryName(const SlotAt& slotAt, int slot, int slotCount, LeafLayout layout,
                                    SlotSet* slotsUsed = nullptr) {
    if (slotCount < 0 || static_cast<std::size_t>(slotCount) > kMostSlots) return std::nullopt;
    auto head = slotAt(slot);
    if (!head) return std::nullopt;
    int next = static_cast<std::int8_t>(*head->u8(4));
    const std::size_t length = *head->u8(5);
    if (length == 0) return std::nullopt;
    Name name;
    name.reserve(length);
    const std::size_t headCharacters = layout == LeafLayout::Legacy ? 13 : 11;
    auto take = [&](const platform::ByteView& bytes, std::size_t at, std::size_t count) {
        for (std::size_t i = 0; i < count && name.size() < length; ++i) {
            std::uint16_t c = *bytes.u16(at + 2 * i);
            if (!Printable(c)) return false;
            name.push_back(c);
        }
        return true;
    };
    if (!take(*head, 6, headCharacters)) return std::nullopt;
    SlotSet visited;
    visited.set(static_cast<std::size_t>(slot));
    while (name.size() < length) {
        if (next < 1 || next >= slotCount || visited.test(static_cast<std::size_t>(next))) return std::nullopt;
        visited.set(static_cast<std::size_t>(next));
        auto continuation = slotAt(next);
        if (!continuation || !take(*continuation, 2, kContinuationCharacters)) return std::nullopt;
        next = static_cast<std::int8_t>(*continuation->u8(0));
    }
    if (slotsUsed != nullptr) *slotsUsed = visited;
    return name;
}

// The sorted table of an image: the slots of its entries in use, when the image holds it.
std::optional<std::vector<int>> ImageTable(const DirectoryImage& image) {
    auto header = image.slots.find(0);
    if (!header) return std::nullopt;
    const platform::ByteView& bytes = *header;
    if ((*bytes.u8(16) & DtreeNode::kLeaf) == 0) return std::nullopt;
    const int entries = *bytes.u8(17);
    std::vector<int> slots;
    slots.reserve(static_cast<std::size_t>(entries));
    auto take = [&slots, entries](const std::uint8_t* bytes, int count) {
        for (int i = 0; i < count && static_cast<int>(slots.size()) < entries; ++i)
            slots.push_back(static_cast<std::int8_t>(bytes[i]));
    };
    if (image.root) {
        if (entries > kRootTableSize) return std::nullopt;
        take(bytes.data() + kRootTableAt, entries);
    } else {
        for (int s = *bytes.u8(21); static_cast<int>(slots.size()) < entries; ++s) {
            auto slot = image.slots.find(s);
            if (s < 1 || !slot) return std::nullopt;
            take(slot->data(), DtreeNode::kSlotSize);
        }
    }
    return slots;
}

SlotAt NodeSlots(const DtreeNode& node) {
    return [&node](int slot) -> std::optional<platform::ByteView> {
        if (slot < 1 || slot >= node.slotCount()) return std::nullopt;
        return node.bytes().sub(static_cast<std::size_t>(slot) * DtreeNode::kSlotSize, DtreeNode::kSlotSize);
    };
}

// Every node of a directory's leaves, the root in its inode included.
template <typename Visit>
bool VisitDirectoryLeaves(std::uint32_t directory, const NamesSource& source, Visit visit) {
    std::vector<std::uint8_t> image(kInodeSize);
    if (!source.readInode(directory, image.data())) return false;
    platform::ByteView inode(image.data(), image.size());
    auto dinode = DecodeDinode(inode);
    if (!dinode || !dinode->isDirectory()) return false;
    auto root = DtreeNode::OpenRoot(TreeRootOf(inode));
    if (!root) return false;
    WalkDirectoryLeaves(*root, source.readBlock, [&](const DtreeNode& leaf) { return visit(leaf); });
    return true;
}

// The freed entries of one directory, by upper inode half and name.
using FreedSet = std::set<std::pair<std::uint16_t, Name>>;

bool HoldsFreedEntry(const FreedSet& freed, const NameCandidate& candidate) {
    return freed.count({static_cast<std::uint16_t>(candidate.inode >> 16), candidate.name}) != 0;
}

// The name of live directory `directory` in its parent, by the parent's entries.
std::optional<Name> LiveName(std::uint32_t directory, std::uint32_t parent, const NamesSource& source) {
    std::optional<Name> found;
    VisitDirectoryLeaves(parent, source, [&](const DtreeNode& leaf) {
        for (int i = 0; i < leaf.entryCount() && !found; ++i) {
            auto slot = leaf.entrySlot(i);
            auto entry = slot ? AssembleName(leaf, *slot, source.layout) : std::nullopt;
            if (entry && entry->inode == directory) found = Name(entry->name.begin(), entry->name.end() - 1);
        }
        return found.has_value();
    });
    return found;
}

// The entry an image shows freed by its change: the head of its free list, when the
// image's own table does not list it and the record changed nothing but that entry's
// slots, the header and the sorted table. A node set up anew (a root whose last entry
// went) changes every slot and puts an older freed name at the head: no candidate.
std::optional<NameCandidate> FreedByImage(const DirectoryImage& image, const std::optional<std::vector<int>>& table,
                                          LeafLayout layout) {
    if (!table) return std::nullopt;
    const platform::ByteView header = *image.slots.find(0);
    const int head = static_cast<std::int8_t>(*header.u8(19));
    auto slot = image.slots.find(head);
    if (head < 1 || !slot || std::count(table->begin(), table->end(), head) != 0)
        return std::nullopt;
    SlotAt slotAt = [&image](int s) -> std::optional<platform::ByteView> {
        if (s < 1) return std::nullopt;
        return image.slots.find(s);
    };
    SlotSet entrySlots;
    auto name = DecodeEntryName(slotAt, head, image.root ? 9 : 128, layout, &entrySlots);
    if (!name) return std::nullopt;
    const int tableFirst = image.root ? 0 : *header.u8(21);
    const int tableSlots = image.root ? 0 : (static_cast<int>(table->size()) + DtreeNode::kSlotSize - 1) / DtreeNode::kSlotSize;
    for (int s = 1; s < RecordSlots::kMostSlots; ++s) {
        bool tableSlot = s >= tableFirst && s < tableFirst + tableSlots;
        if (image.slots.has(s) && !tableSlot && !entrySlots.test(static_cast<std::size_t>(s))) return std::nullopt;
    }
    // The inode number's lower half is overwritten by the free list: only the upper half is kept here.
    return NameCandidate{image.order, image.directory, std::uint32_t{*slot->u16(2)} << 16, std::move(*name)};
}

// The entries in use that the image shows whole: listed in its sorted table, with every
// slot of the name in the image too; names with a 0 or a control character are left out.
std::vector<NameCandidate> EntriesInUse(const DirectoryImage& image, const std::optional<std::vector<int>>& table,
                                        LeafLayout layout) {
    std::vector<NameCandidate> candidates;
    if (!table) return candidates;
    const int slotCount = image.root ? 9 : 128;
    SlotAt slotAt = [&image](int slot) -> std::optional<platform::ByteView> {
        if (slot < 1) return std::nullopt;
        return image.slots.find(slot);
    };
    for (int slot : *table) {
        // A record carries only the slots its change touched: most entries are not there.
        if (!image.slots.has(slot)) continue;
        auto name = DecodeEntryName(slotAt, slot, slotCount, layout);
        if (!name) continue;
        candidates.push_back({image.order, image.directory, *image.slots.find(slot)->u32(0), std::move(*name)});
    }
    return candidates;
}

// An unlink: one transaction frees one directory entry and the allocation of one inode.
// The log keeps both, so a name whose in-use images are long overwritten is still known.
class Unlinks {
public:
    explicit Unlinks(LeafLayout layout) : layout_(layout) {}

    void image(const LogRecord& record, const std::optional<std::vector<int>>& table) {
        Transaction& t = open_[record.transaction];
        t.directories.insert(record.image->directory);
        if (auto freed = FreedByImage(*record.image, table, layout_)) t.freed.push_back(std::move(*freed));
    }
    void updateMap(const LogRecord& record) { open_[record.transaction].mapped.insert(record.inode); }
    void chainBroken() { open_.clear(); }

    // The candidate the committed transaction gives, if it is one unlink.
    std::optional<NameCandidate> commit(const LogRecord& record) {
        auto found = open_.find(record.transaction);
        if (found == open_.end()) return std::nullopt;
        Transaction t = std::move(found->second);
        open_.erase(found);
        std::vector<std::uint32_t> inodes;
        for (std::uint32_t inode : t.mapped)
            if (t.directories.count(inode) == 0) inodes.push_back(inode);
        if (t.freed.size() != 1 || inodes.size() != 1) return std::nullopt;
        NameCandidate candidate = std::move(t.freed.front());
        if (candidate.inode != (inodes.front() & 0xFFFF0000u)) return std::nullopt;
        candidate.inode = inodes.front();
        candidate.order = record.order;
        return candidate;
    }

private:
    struct Transaction {
        std::set<std::uint32_t> directories;
        std::set<std::uint32_t> mapped;
        std::vector<NameCandidate> freed;
    };
    LeafLayout layout_;
    std::map<std::uint32_t, Transaction> open_;
};

}  // namespace

std::vector<FreedEntry> FreedEntries(const DtreeNode& node, LeafLayout layout) {
    std::vector<FreedEntry> freed;
    if (!node.leaf()) return freed;
    SlotAt slotAt = NodeSlots(node);
    std::vector<bool> visited(static_cast<std::size_t>(node.slotCount()), false);
    int slot = static_cast<std::int8_t>(*node.bytes().u8(19));
    while (slot >= 1 && slot < node.slotCount() && !visited[static_cast<std::size_t>(slot)]) {
        visited[static_cast<std::size_t>(slot)] = true;
        platform::ByteView bytes = *slotAt(slot);
        if (auto name = DecodeEntryName(slotAt, slot, node.slotCount(), layout))
            freed.push_back({std::move(*name), *bytes.u16(2)});
        slot = static_cast<std::int8_t>(*bytes.u8(0));
    }
    return freed;
}

std::map<std::uint32_t, DeletedName> CollectDeletedNames(const NamesSource& source) {
    // The latest record that names each inode: an image showing it in use, or its unlink.
    std::map<std::uint32_t, NameCandidate> latest;
    auto offer = [&latest](NameCandidate candidate) {
        auto at = latest.find(candidate.inode);
        if (at == latest.end()) latest.emplace(candidate.inode, std::move(candidate));
        else if (at->second.order < candidate.order) at->second = std::move(candidate);
    };
    Unlinks unlinks(source.layout);
    LogVisitor visitor;
    visitor.record = [&](const LogRecord& record) {
        switch (record.kind) {
        case LogRecord::Kind::DirectoryImage: {
            const auto table = ImageTable(*record.image);
            for (NameCandidate& candidate : EntriesInUse(*record.image, table, source.layout))
                offer(std::move(candidate));
            unlinks.image(record, table);
            break;
        }
        case LogRecord::Kind::UpdateMap:
            unlinks.updateMap(record);
            break;
        case LogRecord::Kind::Commit:
            if (auto candidate = unlinks.commit(record)) offer(std::move(*candidate));
            break;
        case LogRecord::Kind::Other:
            break;
        }
    };
    visitor.chainBroken = [&unlinks] { unlinks.chainBroken(); };
    if (source.logPages != 0) WalkLogRecords(source.logPages, source.readLogPage, visitor);
    std::map<std::uint32_t, FreedSet> freedOf;  // read once per directory
    std::map<std::uint32_t, DeletedName> names;
    for (const auto& [inode, candidate] : latest) {
        auto freed = freedOf.find(candidate.directory);
        if (freed == freedOf.end()) {
            FreedSet entries;
            VisitDirectoryLeaves(candidate.directory, source, [&](const DtreeNode& leaf) {
                for (FreedEntry& entry : FreedEntries(leaf, source.layout))
                    entries.emplace(entry.inodeHigh, std::move(entry.name));
                return false;
            });
            freed = freedOf.emplace(candidate.directory, std::move(entries)).first;
        }
        if (HoldsFreedEntry(freed->second, candidate)) names[inode] = {candidate.directory, candidate.name};
    }
    return names;
}

bool NameFitsInode(const DeletedName& name, const platform::ByteView& inodeImage) {
    auto dinode = DecodeDinode(inodeImage);
    return dinode && (!dinode->isDirectory() || dinode->parent == name.directory);
}

std::optional<Name> FolderPath(std::uint32_t directory, const std::map<std::uint32_t, DeletedName>& names,
                               const NamesSource& source) {
    std::vector<Name> components;
    std::vector<std::uint8_t> image(kInodeSize);
    std::set<std::uint32_t> visited;
    for (std::uint32_t d = directory; d != kRootDirectory; ) {
        if (components.size() >= kMaxFolderDepth || !visited.insert(d).second) return std::nullopt;
        if (!source.readInode(d, image.data())) return std::nullopt;
        auto dinode = DecodeDinode(platform::ByteView(image.data(), image.size()));
        if (!dinode || !dinode->isDirectory()) return std::nullopt;
        std::optional<Name> name;
        if (dinode->linkCount != 0) {
            name = LiveName(d, dinode->parent, source);
        } else if (auto deleted = names.find(d); deleted != names.end() && deleted->second.directory == dinode->parent) {
            name = deleted->second.name;
        }
        if (!name) return std::nullopt;
        components.push_back(std::move(*name));
        d = dinode->parent;
    }
    Name path;
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        path.push_back('/');
        path.insert(path.end(), it->begin(), it->end());
    }
    if (path.empty()) path.push_back('/');
    return path;
}

}  // namespace jfs
