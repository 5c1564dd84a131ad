#include "inline_log.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "layout.h"

namespace jfs {
namespace {

constexpr std::size_t kDataSize = kPageSize - LogPage::kHeaderSize - LogPage::kTrailerSize;
// A record is at most a whole node with its slot runs; a window of this many pages
// holds any of them.
constexpr std::size_t kWindowPages = 3;
// The window slides along a buffer of this many pages, and is moved back to the buffer's
// start only when it reaches the end: a page is copied once, not once per step.
constexpr std::size_t kBufferPages = 64;
// Pages read at once: few reads, and little memory.
constexpr std::uint32_t kPagesPerRead = 32;

// The slot runs of a redo record's data, from its end backwards, into `slots`; false when
// they do not fill the data exactly or leave the node.
bool SlotRuns(const platform::ByteView& data, int nodeSlots, RecordSlots& slots) {
    std::size_t end = data.size();
    while (end > 0) {
        if (end < 4) return false;
        int first = *data.u16(end - 4);
        std::size_t count = *data.u16(end - 2);
        std::size_t bytes = count << dtree::kSlotLog2;
        if (count == 0 || bytes > end - 4 || first + count > static_cast<std::size_t>(nodeSlots)) return false;
        std::size_t at = end - 4 - bytes;
        // Runs are written in order, so a slot met again from the end is the later one.
        for (std::size_t i = 0; i < count; ++i)
            slots.offer(first + static_cast<int>(i), data.data() + at + (i << dtree::kSlotLog2));
        end = at;
    }
    return true;
}

// The records of the window's last page, read backwards from its end of records to the
// end of the page before it.
class RecordWindow {
public:
    RecordWindow() : stream_(kBufferPages * kDataSize) {}

    // `page` is the whole log page the header and trailer of `decoded` came from.
    void push(const LogPage& decoded, const std::uint8_t* page) {
        if (!pages_.empty() && pages_.back().sequence + 1 != decoded.sequence) clear();
        if (pages_.size() == kWindowPages) {
            pages_.pop_front();
            ++first_;
        }
        if (first_ + pages_.size() == kBufferPages) {
            std::memmove(stream_.data(), window(), pages_.size() * kDataSize);
            first_ = 0;
        }
        std::memcpy(window() + pages_.size() * kDataSize, page + LogPage::kHeaderSize, kDataSize);
        pages_.push_back(decoded);
    }
    void clear() {
        pages_.clear();
        first_ = 0;
    }

    // Whether the last page follows on from the one before it.
    bool continues() const { return pages_.size() > 1; }

    void visitLast(const LogVisitor& visit) const {
        const std::size_t lastBase = (pages_.size() - 1) * kDataSize;
        std::size_t end = lastBase + pages_.back().endOfRecords;
        // Records that ended in an earlier page were visited with it.
        std::size_t stop = pages_.size() > 1 ? lastBase - kDataSize + pages_[pages_.size() - 2].endOfRecords : 0;
        platform::ByteView stream(window(), pages_.size() * kDataSize);
        const std::uint64_t sequence = pages_.back().sequence;
        // Records are found from the last backwards and handed on in log order.
        std::vector<std::pair<std::size_t, std::size_t>> records;  // descriptor offset, data length
        while (end >= stop + LogDescriptor::kSize) {
            std::size_t at = end - LogDescriptor::kSize;
            std::size_t length = *stream.u16(at + LogDescriptor::kLengthAt);
            if (length > at) break;  // begins before the window
            records.emplace_back(at, length);
            end = at - length;
        }
        DirectoryImage image;  // one for all records: its table of slots is not small
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            const std::size_t at = it->first;
            const LogDescriptor descriptor = *DecodeLogDescriptor(*stream.sub(at, LogDescriptor::kSize));
            LogRecord record;
            record.order = std::uint64_t{sequence} * kDataSize + at + LogDescriptor::kSize - lastBase;
            record.transaction = descriptor.transaction;
            image.slots.clear();
            if (descriptor.type == LogDescriptor::kRedoPage &&
                decodeImage(descriptor, *stream.sub(at - descriptor.length, descriptor.length), image)) {
                image.order = record.order;
                record.kind = LogRecord::Kind::DirectoryImage;
                record.image = &image;
            } else if (descriptor.type == LogDescriptor::kUpdateMap) {
                record.kind = LogRecord::Kind::UpdateMap;
                record.inode = descriptor.inode;
            } else if (descriptor.type == LogDescriptor::kCommit) {
                record.kind = LogRecord::Kind::Commit;
            }
            visit.record(record);
        }
    }

private:
    static bool decodeImage(const LogDescriptor& descriptor, const platform::ByteView& data, DirectoryImage& image) {
        if (!descriptor.directoryTree() || descriptor.lineLog2 != dtree::kSlotLog2) return false;
        image.directory = descriptor.inode;
        image.root = descriptor.treeRoot();
        return SlotRuns(data, image.slotCount(), image.slots);
    }

    std::uint8_t* window() { return stream_.data() + first_ * kDataSize; }
    const std::uint8_t* window() const { return stream_.data() + first_ * kDataSize; }

    std::deque<LogPage> pages_;
    std::vector<std::uint8_t> stream_;
    std::size_t first_ = 0;  // the buffer page the window begins at
};

}  // namespace

void WalkLogRecords(std::uint32_t pages, const LogPageReader& read, const LogVisitor& visit) {
    if (pages <= 2) return;
    // Room for one read, as many pages as the log has up to kPagesPerRead; each page is
    // looked at only after a read filled it.
    const std::size_t runPages = std::min<std::uint32_t>(kPagesPerRead, pages - 2);
    auto run = std::make_unique_for_overwrite<std::uint8_t[]>(runPages * kPageSize);
    RecordWindow window;
    for (std::uint32_t first = 2; first < pages; first += kPagesPerRead) {
        const std::uint32_t count = std::min<std::uint32_t>(kPagesPerRead, pages - first);
        const bool whole = read(first, count, run.get()) == 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t* raw = run.get() + std::size_t{i} * kPageSize;
            std::optional<LogPage> page;
            if (whole || read(first + i, 1, raw) == 0) page = DecodeLogPage(platform::ByteView(raw, kPageSize), kPageSize);
            if (!page) {
                window.clear();  // records do not run on across a page we cannot trust
                continue;
            }
            window.push(*page, raw);
            if (!window.continues()) visit.chainBroken();
            window.visitLast(visit);
        }
    }
}

}  // namespace jfs
