#include "deleted_names.h"

#include <algorithm>
#include <array>
#include <deque>
#include <set>
#include <unordered_map>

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

// The name of the entry whose head is `slot` (in use or freed) into `name`, when every
// character is there and printable; `slotsUsed` gets the slots of its chain.
// `slotAt` gives a slot's bytes, nothing for a slot not there. The caller's buffer keeps
// its room from one name to the next: the pass meets tens of thousands of them.
template <typename SlotAt>
bool PrintableName(const SlotAt& slotAt, int slot, int slotCount, LeafLayout layout, Name& name,
                   dtree::SlotSet* slotsUsed = nullptr) {
    name.clear();
    auto head = slotAt(slot);
    if (!head || *head->u8(dtree::kEntryLengthAt) == 0) return false;
    const dtree::ChainEnd end = dtree::WalkNameChain(
        slotAt, slot, slotCount, layout, [&name](const platform::ByteView& bytes, std::size_t at, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) {
                std::uint16_t c = *bytes.u16(at + 2 * i);
                if (!Printable(c)) return false;
                name.push_back(c);
            }
            return true;
        });
    if (!end.whole) return false;
    if (slotsUsed != nullptr) *slotsUsed = end.slots;
    return true;
}

// The slots an image's sorted table lists (a count byte: 255 at the most), kept in place:
// every image of the log has one.
class SlotTable {
public:
    void push_back(std::int8_t slot) {
        slots_[size_++] = slot;
        if (slot >= 0) listed_.set(static_cast<std::size_t>(slot));
    }
    std::size_t size() const { return size_; }
    const std::int8_t* begin() const { return slots_.data(); }
    const std::int8_t* end() const { return slots_.data() + size_; }
    bool lists(int slot) const { return slot >= 0 && slot < dtree::kPageSlots && listed_.test(static_cast<std::size_t>(slot)); }

private:
    std::array<std::int8_t, 255> slots_;
    std::size_t size_ = 0;
    dtree::SlotSet listed_;  // a slot number fits a signed byte
};

// The sorted table of an image whose header is `header`: the slots of its entries in
// use, into `slots`; false when the image does not hold it.
bool ImageTable(const DirectoryImage& image, const dtree::Header& header, SlotTable& slots) {
    if (!header.leaf()) return false;
    const int entries = header.count;
    auto take = [&slots, entries](const std::uint8_t* bytes, int count) {
        for (int i = 0; i < count && static_cast<int>(slots.size()) < entries; ++i)
            slots.push_back(static_cast<std::int8_t>(bytes[i]));
    };
    if (image.root) {
        if (entries > dtree::kRootTableSize) return false;
        take(header.rootTable, entries);
    } else {
        for (int s = header.tableSlot; static_cast<int>(slots.size()) < entries; ++s) {
            auto slot = image.slots.find(s);
            if (s < 1 || !slot) return false;
            take(slot->data(), dtree::kSlotSize);
        }
    }
    return true;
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
// The name goes into `name`; what is returned is the upper half of the inode number.
std::optional<std::uint16_t> FreedByImage(const DirectoryImage& image, const dtree::Header& header,
                                          const SlotTable& table, LeafLayout layout, Name& name) {
    const int head = header.freeList;
    auto slot = image.entrySlot(head);
    if (!slot || table.lists(head)) return std::nullopt;
    auto slotAt = [&image](int s) { return image.entrySlot(s); };
    dtree::SlotSet entrySlots;
    if (!PrintableName(slotAt, head, image.slotCount(), layout, name, &entrySlots)) return std::nullopt;
    const int tableFirst = image.root ? 0 : header.tableSlot;
    const int tableSlots = image.root ? 0 : (static_cast<int>(table.size()) + dtree::kSlotSize - 1) / dtree::kSlotSize;
    dtree::SlotSet allowed = entrySlots;
    allowed.set(0);
    for (int s = std::max(tableFirst, 0); s < std::min(tableFirst + tableSlots, dtree::kPageSlots); ++s)
        allowed.set(static_cast<std::size_t>(s));
    if ((image.slots.present() & ~allowed).any()) return std::nullopt;
    // The inode number's lower half is overwritten by the free list: only the upper half is kept here.
    return *slot->u16(dtree::kFreedInodeHighAt);
}

// The latest record that names each inode: an image showing it in use, or its unlink.
// A name is built only when its record is later than the one kept, and into the room
// the kept one had.
class LatestNames {
public:
    // Whether a record of `order` would replace what is kept for `inode`.
    bool later(std::uint32_t inode, std::uint64_t order) const {
        auto at = latest_.find(inode);
        return at == latest_.end() || at->second.order < order;
    }
    void offer(std::uint64_t order, std::uint32_t directory, std::uint32_t inode, const Name& name) {
        auto [at, added] = latest_.try_emplace(inode);
        if (!added && !(at->second.order < order)) return;
        NameCandidate& kept = at->second;
        kept.order = order;
        kept.directory = directory;
        kept.inode = inode;
        kept.name.assign(name.begin(), name.end());
    }
    std::unordered_map<std::uint32_t, NameCandidate>& all() { return latest_; }

private:
    std::unordered_map<std::uint32_t, NameCandidate> latest_;
};

// The entries in use that the image shows whole: listed in its sorted table, with every
// slot of the name in the image too; names with a 0 or a control character are left out.
void OfferEntriesInUse(const DirectoryImage& image, const SlotTable& table, LeafLayout layout, LatestNames& latest,
                       Name& name) {
    auto slotAt = [&image](int s) { return image.entrySlot(s); };
    for (int slot : table) {
        // A record carries only the slots its change touched: most entries are not there.
        auto head = image.slots.find(slot);
        if (!head) continue;
        const std::uint32_t inode = *head->u32(dtree::kEntryInodeAt);
        if (!latest.later(inode, image.order)) continue;
        if (PrintableName(slotAt, slot, image.slotCount(), layout, name))
            latest.offer(image.order, image.directory, inode, name);
    }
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

    void image(const LogRecord& record, const std::optional<dtree::Header>& header, const SlotTable* table) {
        Transaction& t = open(record.transaction);
        t.directories.push_back(record.image->directory);
        if (header && table != nullptr) {
            Name& name = t.freed == 0 ? t.freedName : scratch_;
            if (auto high = FreedByImage(*record.image, *header, *table, layout_, name)) {
                if (t.freed++ == 0) {
                    t.freedDirectory = record.image->directory;
                    t.freedHigh = *high;
                }
            }
        }
    }
    void updateMap(const LogRecord& record) { open(record.transaction).mapped.push_back(record.inode); }
    void chainBroken() {
        for (auto& [number, index] : open_) spare_.push_back(index);
        open_.clear();
    }

    // Offers the candidate the committed transaction gives, if it is one unlink.
    void commit(const LogRecord& record, LatestNames& latest) {
        auto found = open_.find(record.transaction);
        if (found == open_.end()) return;
        const std::size_t index = found->second;
        open_.erase(found);
        spare_.push_back(index);
        Transaction& t = pool_[index];
        if (t.freed != 1) return;
        SortUnique(t.directories);
        SortUnique(t.mapped);
        std::size_t inodes = 0;
        std::uint32_t inode = 0;
        for (std::uint32_t mapped : t.mapped)
            if (!std::binary_search(t.directories.begin(), t.directories.end(), mapped)) {
                ++inodes;
                inode = mapped;
            }
        if (inodes != 1 || t.freedHigh != inode >> 16) return;
        latest.offer(record.order, t.freedDirectory, inode, t.freedName);
    }

private:
    // Inode numbers gathered as met, sorted and made unique at the commit; of the
    // entries freed, the count and the first one's name.
    struct Transaction {
        std::vector<std::uint32_t> directories;
        std::vector<std::uint32_t> mapped;
        int freed = 0;
        std::uint32_t freedDirectory = 0;
        std::uint16_t freedHigh = 0;
        Name freedName;
    };

    // The open transaction of that number, made (from a spare one: its room stays) at its
    // first record.
    Transaction& open(std::uint32_t number) {
        auto [at, added] = open_.try_emplace(number, 0);
        if (added) {
            if (spare_.empty()) {
                pool_.emplace_back();
                at->second = pool_.size() - 1;
            } else {
                at->second = spare_.back();
                spare_.pop_back();
            }
            Transaction& t = pool_[at->second];
            t.directories.clear();
            t.mapped.clear();
            t.freed = 0;
        }
        return pool_[at->second];
    }

    LeafLayout layout_;
    std::unordered_map<std::uint32_t, std::size_t> open_;  // transaction number -> pool_ index
    std::deque<Transaction> pool_;                          // a deque: references stay put as it grows
    std::vector<std::size_t> spare_;
    Name scratch_;  // the names of freed entries past a transaction's first
};

// The freed entries of a node's free list, each as (upper inode half, name, key) into
// `visit`; `name` is the buffer the names are built in. `keyOf` is asked first with the
// entry's head slot: an entry it gives no key for is passed over unbuilt.
template <typename KeyOf, typename Visit>
void VisitFreedEntries(const DtreeNode& node, LeafLayout layout, Name& name, KeyOf keyOf, Visit visit) {
    if (!node.leaf()) return;
    auto slotAt = [&node](int s) { return node.slot(s); };
    dtree::SlotSet visited;
    int slot = node.freeList();
    // A page's slots all fit the set; a longer view than a page is walked no further.
    for (auto bytes = node.slot(slot); bytes && static_cast<std::size_t>(slot) < visited.size() &&
                                       !visited.test(static_cast<std::size_t>(slot));
         bytes = node.slot(slot)) {
        visited.set(static_cast<std::size_t>(slot));
        if (std::optional<std::uint64_t> key = keyOf(*bytes);
            key && PrintableName(slotAt, slot, node.slotCount(), layout, name))
            visit(*bytes->u16(dtree::kFreedInodeHighAt), name, *key);
        slot = static_cast<std::int8_t>(*bytes->u8(dtree::kContinuationNextAt));  // the free list's link
    }
}

// What a head slot shows of an entry without its chain: the upper inode half (of a freed
// entry), the name's length and the characters the head holds, as their little-endian
// bytes folded into 64 bits. Entries with the same name and upper half have the same key.
// Every freed slot of every leaf is asked, so it is made a word at a time.
std::uint64_t FoldHead(std::uint16_t high, std::size_t length, const std::uint8_t* characters, std::size_t bytes) {
    std::uint64_t hash = (std::uint64_t{high} << 16 | length) * 0x9E3779B97F4A7C15ull;
    for (std::size_t at = 0; at < bytes; at += 8) {
        std::uint64_t word = 0;
        const std::size_t n = std::min<std::size_t>(8, bytes - at);
        for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{characters[at + i]} << (8 * i);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    return hash;
}

std::uint64_t KeyOfName(std::uint16_t high, const Name& name, LeafLayout layout) {
    std::array<std::uint8_t, 2 * dtree::kLegacyHeadCharacters> bytes;
    const std::size_t count = std::min(name.size(), dtree::HeadCharacters(layout));
    for (std::size_t i = 0; i < count; ++i) platform::StoreLe(bytes.data() + 2 * i, name[i]);
    return FoldHead(high, name.size(), bytes.data(), 2 * count);
}

// Nothing for a head that cannot begin a name (no length).
std::optional<std::uint64_t> KeyOfFreedHead(const platform::ByteView& head, LeafLayout layout) {
    const std::size_t length = *head.u8(dtree::kEntryLengthAt);
    if (length == 0) return std::nullopt;
    const std::size_t count = std::min(length, dtree::HeadCharacters(layout));
    auto characters = head.sub(dtree::kEntryNameAt, 2 * count);
    if (!characters) return std::nullopt;
    return FoldHead(*head.u16(dtree::kFreedInodeHighAt), length, characters->data(), characters->size());
}

// The candidates of one directory, ordered by their head keys, each marked once a freed
// entry of the directory holds it (the same upper inode half and name).
class DirectoryCandidates {
public:
    void add(NameCandidate& candidate) { wanted_.push_back({0, static_cast<std::uint16_t>(candidate.inode >> 16), &candidate}); }
    void prepare(LeafLayout layout) {
        layout_ = layout;
        for (Wanted& w : wanted_) w.key = KeyOfName(w.high, w.candidate->name, layout);
        std::sort(wanted_.begin(), wanted_.end(), [](const Wanted& a, const Wanted& b) { return a.key < b.key; });
        held_.assign(wanted_.size(), false);
        left_ = wanted_.size();
    }
    // The head key of a freed entry, when a candidate may be that entry.
    std::optional<std::uint64_t> keyIfWanted(const platform::ByteView& head) const {
        auto key = KeyOfFreedHead(head, layout_);
        if (!key || !std::binary_search(wanted_.begin(), wanted_.end(), *key, KeyLess{})) return std::nullopt;
        return key;
    }
    // Marks the candidates the freed entry holds.
    void freed(std::uint16_t high, const Name& name, std::uint64_t key) {
        auto [first, last] = std::equal_range(wanted_.begin(), wanted_.end(), key, KeyLess{});
        for (auto it = first; it != last; ++it) {
            const std::size_t i = static_cast<std::size_t>(it - wanted_.begin());
            if (!held_[i] && it->high == high && it->candidate->name == name) {
                held_[i] = true;
                --left_;
            }
        }
    }
    bool allHeld() const { return left_ == 0; }
    template <typename Use>
    void forHeld(Use use) const {
        for (std::size_t i = 0; i < wanted_.size(); ++i)
            if (held_[i]) use(*wanted_[i].candidate);
    }

private:
    struct Wanted {
        std::uint64_t key;
        std::uint16_t high;
        NameCandidate* candidate;
    };
    struct KeyLess {
        bool operator()(const Wanted& w, std::uint64_t key) const { return w.key < key; }
        bool operator()(std::uint64_t key, const Wanted& w) const { return key < w.key; }
    };
    std::vector<Wanted> wanted_;
    std::vector<bool> held_;
    std::size_t left_ = 0;
    LeafLayout layout_ = LeafLayout::Indexed;
};

}  // namespace

std::vector<FreedEntry> FreedEntries(const DtreeNode& node, LeafLayout layout) {
    std::vector<FreedEntry> freed;
    Name name;
    VisitFreedEntries(
        node, layout, name, [](const platform::ByteView&) { return std::optional<std::uint64_t>{0}; },
        [&freed](std::uint16_t high, const Name& entry, std::uint64_t) { freed.push_back({entry, high}); });
    return freed;
}

std::map<std::uint32_t, DeletedName> CollectDeletedNames(const NamesSource& source) {
    LatestNames latest;
    Unlinks unlinks(source.layout);
    Name name;
    LogVisitor visitor;
    visitor.record = [&](const LogRecord& record) {
        switch (record.kind) {
        case LogRecord::Kind::DirectoryImage: {
            const DirectoryImage& image = *record.image;
            const std::optional<dtree::Header> header = image.header();
            SlotTable table;
            const bool tabled = header && ImageTable(image, *header, table);
            if (tabled) OfferEntriesInUse(image, table, source.layout, latest, name);
            unlinks.image(record, header, tabled ? &table : nullptr);
            break;
        }
        case LogRecord::Kind::UpdateMap:
            unlinks.updateMap(record);
            break;
        case LogRecord::Kind::Commit:
            unlinks.commit(record, latest);
            break;
        case LogRecord::Kind::Other:
            break;
        }
    };
    visitor.chainBroken = [&unlinks] { unlinks.chainBroken(); };
    if (source.logPages != 0) WalkLogRecords(source.logPages, source.readLogPage, visitor);
    // Each directory a candidate names is read once, and no further than its last
    // candidate found.
    std::map<std::uint32_t, DirectoryCandidates> byDirectory;
    for (auto& [inode, candidate] : latest.all()) byDirectory[candidate.directory].add(candidate);
    std::vector<NameCandidate*> held;
    for (auto& entry : byDirectory) {
        DirectoryCandidates& candidates = entry.second;
        candidates.prepare(source.layout);
        VisitDirectoryLeaves(entry.first, source, [&](const DtreeNode& leaf) {
            VisitFreedEntries(
                leaf, source.layout, name,
                [&candidates](const platform::ByteView& head) { return candidates.keyIfWanted(head); },
                [&candidates](std::uint16_t high, const Name& freed, std::uint64_t key) {
                    candidates.freed(high, freed, key);
                });
            return candidates.allHeld();
        });
        candidates.forHeld([&held](NameCandidate& candidate) { held.push_back(&candidate); });
    }
    // Made in inode order, each node placed at the end.
    std::sort(held.begin(), held.end(), [](const NameCandidate* a, const NameCandidate* b) { return a->inode < b->inode; });
    std::map<std::uint32_t, DeletedName> names;
    for (NameCandidate* candidate : held)
        names.emplace_hint(names.end(), candidate->inode, DeletedName{candidate->directory, std::move(candidate->name)});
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
