#include "deleted_names.h"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>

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

constexpr int kMaxFolderDepth = 256;

bool Printable(std::uint16_t c) { return c >= 0x20 && c != 0x7F && c != '/'; }

// The name of the entry whose head is `slot` (in use or freed), when every character is
// there and printable; `slotsUsed` gets the slots of its chain.
// `slotAt` gives a slot's bytes, nothing for a slot not there.
template <typename SlotAt>
std::optional<Name> PrintableName(const SlotAt& slotAt, int slot, int slotCount, LeafLayout layout,
                                  dtree::SlotSet* slotsUsed = nullptr) {
    auto head = slotAt(slot);
    if (!head || *head->u8(dtree::kEntryLengthAt) == 0) return std::nullopt;
    Name name;
    name.reserve(*head->u8(dtree::kEntryLengthAt));
    const dtree::ChainEnd end = dtree::WalkNameChain(
        slotAt, slot, slotCount, layout, [&name](const platform::ByteView& bytes, std::size_t at, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) {
                std::uint16_t c = *bytes.u16(at + 2 * i);
                if (!Printable(c)) return false;
                name.push_back(c);
            }
            return true;
        });
    if (!end.whole) return std::nullopt;
    if (slotsUsed != nullptr) *slotsUsed = end.slots;
    return name;
}

// The slots an image's sorted table lists (a count byte: 255 at the most), kept in place:
// every image of the log has one.
class SlotTable {
public:
    void push_back(int slot) { slots_[size_++] = slot; }
    std::size_t size() const { return size_; }
    const int* begin() const { return slots_.data(); }
    const int* end() const { return slots_.data() + size_; }

private:
    std::array<int, 255> slots_;
    std::size_t size_ = 0;
};

// The sorted table of an image: the slots of its entries in use, when the image holds it.
std::optional<SlotTable> ImageTable(const DirectoryImage& image) {
    auto header = image.header();
    if (!header || !header->leaf()) return std::nullopt;
    const int entries = header->count;
    SlotTable slots;
    auto take = [&slots, entries](const std::uint8_t* bytes, int count) {
        for (int i = 0; i < count && static_cast<int>(slots.size()) < entries; ++i)
            slots.push_back(static_cast<std::int8_t>(bytes[i]));
    };
    if (image.root) {
        if (entries > dtree::kRootTableSize) return std::nullopt;
        take(header->rootTable, entries);
    } else {
        for (int s = header->tableSlot; static_cast<int>(slots.size()) < entries; ++s) {
            auto slot = image.slots.find(s);
            if (s < 1 || !slot) return std::nullopt;
            take(slot->data(), dtree::kSlotSize);
        }
    }
    return slots;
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
// Kept sorted (a wide folder frees many entries: one vector, not a node each).
using FreedSet = std::vector<std::pair<std::uint16_t, Name>>;

bool HoldsFreedEntry(const FreedSet& freed, const NameCandidate& candidate) {
    const std::uint16_t high = static_cast<std::uint16_t>(candidate.inode >> 16);
    const auto key = std::tie(high, candidate.name);
    auto at = std::lower_bound(freed.begin(), freed.end(), key,
                               [](const auto& entry, const auto& wanted) { return std::tie(entry.first, entry.second) < wanted; });
    return at != freed.end() && std::tie(at->first, at->second) == key;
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
std::optional<NameCandidate> FreedByImage(const DirectoryImage& image, const std::optional<SlotTable>& table,
                                          LeafLayout layout) {
    if (!table) return std::nullopt;
    const dtree::Header header = *image.header();
    const int head = header.freeList;
    auto slot = image.entrySlot(head);
    if (!slot || std::count(table->begin(), table->end(), head) != 0) return std::nullopt;
    auto slotAt = [&image](int s) { return image.entrySlot(s); };
    dtree::SlotSet entrySlots;
    auto name = PrintableName(slotAt, head, image.slotCount(), layout, &entrySlots);
    if (!name) return std::nullopt;
    const int tableFirst = image.root ? 0 : header.tableSlot;
    const int tableSlots = image.root ? 0 : (static_cast<int>(table->size()) + dtree::kSlotSize - 1) / dtree::kSlotSize;
    dtree::SlotSet allowed = entrySlots;
    allowed.set(0);
    for (int s = std::max(tableFirst, 0); s < std::min(tableFirst + tableSlots, dtree::kPageSlots); ++s)
        allowed.set(static_cast<std::size_t>(s));
    if ((image.slots.present() & ~allowed).any()) return std::nullopt;
    // The inode number's lower half is overwritten by the free list: only the upper half is kept here.
    return NameCandidate{image.order, image.directory, std::uint32_t{*slot->u16(dtree::kFreedInodeHighAt)} << 16,
                         std::move(*name)};
}

// The entries in use that the image shows whole: listed in its sorted table, with every
// slot of the name in the image too; names with a 0 or a control character are left out.
std::vector<NameCandidate> EntriesInUse(const DirectoryImage& image, const std::optional<SlotTable>& table,
                                        LeafLayout layout) {
    std::vector<NameCandidate> candidates;
    if (!table) return candidates;
    auto slotAt = [&image](int s) { return image.entrySlot(s); };
    for (int slot : *table) {
        // A record carries only the slots its change touched: most entries are not there.
        if (!image.slots.has(slot)) continue;
        auto name = PrintableName(slotAt, slot, image.slotCount(), layout);
        if (!name) continue;
        candidates.push_back(
            {image.order, image.directory, *image.slots.find(slot)->u32(dtree::kEntryInodeAt), std::move(*name)});
    }
    return candidates;
}

void SortUnique(std::vector<std::uint32_t>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// An unlink: one transaction frees one directory entry and the allocation of one inode.
// The log keeps both, so a name whose in-use images are long overwritten is still known.
class Unlinks {
public:
    explicit Unlinks(LeafLayout layout) : layout_(layout) {}

    void image(const LogRecord& record, const std::optional<SlotTable>& table) {
        Transaction& t = open_[record.transaction];
        t.directories.push_back(record.image->directory);
        if (auto freed = FreedByImage(*record.image, table, layout_)) t.freed.push_back(std::move(*freed));
    }
    void updateMap(const LogRecord& record) { open_[record.transaction].mapped.push_back(record.inode); }
    void chainBroken() { open_.clear(); }

    // The candidate the committed transaction gives, if it is one unlink.
    std::optional<NameCandidate> commit(const LogRecord& record) {
        auto found = open_.find(record.transaction);
        if (found == open_.end()) return std::nullopt;
        Transaction t = std::move(found->second);
        open_.erase(found);
        SortUnique(t.directories);
        SortUnique(t.mapped);
        std::vector<std::uint32_t> inodes;
        for (std::uint32_t inode : t.mapped)
            if (!std::binary_search(t.directories.begin(), t.directories.end(), inode)) inodes.push_back(inode);
        if (t.freed.size() != 1 || inodes.size() != 1) return std::nullopt;
        NameCandidate candidate = std::move(t.freed.front());
        if (candidate.inode != (inodes.front() & 0xFFFF0000u)) return std::nullopt;
        candidate.inode = inodes.front();
        candidate.order = record.order;
        return candidate;
    }

private:
    // Inode numbers gathered as met, sorted and made unique at the commit.
    struct Transaction {
        std::vector<std::uint32_t> directories;
        std::vector<std::uint32_t> mapped;
        std::vector<NameCandidate> freed;
    };
    LeafLayout layout_;
    std::map<std::uint32_t, Transaction> open_;
};

}  // namespace

std::vector<FreedEntry> FreedEntries(const DtreeNode& node, LeafLayout layout) {
    std::vector<FreedEntry> freed;
    if (!node.leaf()) return freed;
    auto slotAt = [&node](int s) { return node.slot(s); };
    dtree::SlotSet visited;
    int slot = node.freeList();
    // A page's slots all fit the set; a longer view than a page is walked no further.
    for (auto bytes = node.slot(slot); bytes && static_cast<std::size_t>(slot) < visited.size() &&
                                       !visited.test(static_cast<std::size_t>(slot));
         bytes = node.slot(slot)) {
        visited.set(static_cast<std::size_t>(slot));
        if (auto name = PrintableName(slotAt, slot, node.slotCount(), layout))
            freed.push_back({std::move(*name), *bytes->u16(dtree::kFreedInodeHighAt)});
        slot = static_cast<std::int8_t>(*bytes->u8(dtree::kContinuationNextAt));  // the free list's link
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
                    entries.emplace_back(entry.inodeHigh, std::move(entry.name));
                return false;
            });
            std::sort(entries.begin(), entries.end());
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
