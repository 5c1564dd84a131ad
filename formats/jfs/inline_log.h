// The walk over the inline log at the end of the aggregate: a log superblock in its
// second page, then log pages of 4096 bytes, each with a header and trailer that carry
// the page's sequence number and the end of its last record (log_records.h). A record is
// its data followed by its descriptor, and may run on into the next page; the walk reads
// records backwards from each page's end of records. Only what the names of deleted files need is decoded:
// the redo records of directory-tree nodes, whose data are whole 32-byte slots, each run
// of slots followed by its (first slot, slot count) pair.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "dtree.h"
#include "log_records.h"

namespace jfs {

// The 32-byte slots of one node that a record carries, by slot number (a page has 128):
// a table rather than a map, as every record of the log makes one.
class RecordSlots {
public:
    static constexpr int kMostSlots = dtree::kPageSlots;
    using Present = dtree::SlotSet;

    // Keeps the first bytes given for a slot; `bytes` holds a whole slot.
    void offer(int slot, const std::uint8_t* bytes) {
        if (slot < 0 || slot >= kMostSlots || present_.test(static_cast<std::size_t>(slot))) return;
        present_.set(static_cast<std::size_t>(slot));
        bytes_[static_cast<std::size_t>(slot)] = bytes;
    }
    void clear() { present_.reset(); }
    bool has(int slot) const { return slot >= 0 && slot < kMostSlots && present_.test(static_cast<std::size_t>(slot)); }
    // The slot's bytes; nothing when the record does not carry it.
    std::optional<platform::ByteView> find(int slot) const {
        if (!has(slot)) return std::nullopt;
        return platform::ByteView(bytes_[static_cast<std::size_t>(slot)], dtree::kSlotSize);
    }
    const Present& present() const { return present_; }

private:
    Present present_;
    std::array<const std::uint8_t*, kMostSlots> bytes_{};
};

// The slots one redo record of a directory node carries, as they were after the change.
struct DirectoryImage {
    std::uint64_t order = 0;        // larger is later: page sequence and offset of the record's end
    std::uint32_t directory = 0;    // inode number of the directory
    bool root = false;              // the 9-slot root inside the directory's inode
    RecordSlots slots;

    int slotCount() const { return root ? dtree::kRootSlots : dtree::kPageSlots; }
    // The node's header, when the record carries it.
    std::optional<dtree::Header> header() const {
        auto bytes = slots.find(0);
        if (!bytes) return std::nullopt;
        return root ? dtree::DecodeRootHeader(*bytes) : dtree::DecodePageHeader(*bytes);
    }
    // Slot 1 .. slotCount() - 1, when the record carries it.
    std::optional<platform::ByteView> entrySlot(int slot) const {
        if (slot < 1 || slot >= slotCount()) return std::nullopt;
        return slots.find(slot);
    }
};

// What the names need of any record: a transaction's records share its number until its
// commit record; an update-map record names the inode whose allocation it changes.
struct LogRecord {
    enum class Kind { DirectoryImage, UpdateMap, Commit, Other };
    Kind kind = Kind::Other;
    std::uint64_t order = 0;
    std::uint32_t transaction = 0;
    std::uint32_t inode = 0;                // UpdateMap: the inode
    const DirectoryImage* image = nullptr;  // DirectoryImage
};

// Reads `count` log pages from page `index` on (0 = the log's first page) into `pages`
// (count x 4096 bytes): 0 or a code.
using LogPageReader = std::function<std::uint32_t(std::uint32_t index, std::uint32_t count, std::uint8_t* pages)>;
// Called with each record in log order; `chainBroken` before the first record after a
// page that could not be trusted (transactions open then are lost).
struct LogVisitor {
    std::function<void(const LogRecord& record)> record;
    std::function<void()> chainBroken;
};

// Reads log pages 2 .. pages - 1, each once and many at a time (one by one again where a
// run of them cannot be read), and hands their records to `visit`. A page
// that cannot be read, or whose header and trailer disagree, breaks the chain of records
// there; nothing is kept but the last few pages.
void WalkLogRecords(std::uint32_t pages, const LogPageReader& read, const LogVisitor& visit);

}  // namespace jfs
