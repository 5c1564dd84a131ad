#include "inline_log.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "layout.h"

namespace jfs {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 8;
constexpr std::size_t kDataSize = kPageSize - kHeaderSize - kTrailerSize;
constexpr std::size_t kDescriptorSize = 36;
constexpr std::uint16_t kRedoPage = 0x0800;
constexpr std::uint16_t kUpdateMap = 0x0008;
constexpr std::uint16_t kCommit = 0x8000;
constexpr std::uint16_t kDirectoryTree = 0x0004;
constexpr std::uint16_t kTreeRoot = 0x0010;
constexpr std::uint16_t kSlotLog2 = 5;
constexpr int kRootSlots = 9;
constexpr int kPageSlots = 128;
// A record is at most a whole node with its slot runs; a window of this many pages
// holds any of them.
constexpr std::size_t kWindowPages = 3;
// The window slides along a buffer of this many pages, and is moved back to the buffer's
// start only when it reaches the end: a page is copied once, not once per step.
constexpr std::size_t kBufferPages = 64;
// Pages read at once: few reads, and little memory.
constexpr std::uint32_t kPagesPerRead = 32;

// A log page's header and trailer: its sequence number and where its records end.
struct LogPage {
    std::uint32_t sequence = 0;
    std::size_t endOfRecords = 0;  // within the data area
};

std::optional<LogPage> DecodeLogPage(const std::uint8_t* page) {
    platform::ByteView bytes(page, kPageSize);
    std::uint32_t sequence = *bytes.u32(0);
    std::uint16_t eor = *bytes.u16(6);
    if (*bytes.u32(kPageSize - kTrailerSize) != sequence || *bytes.u16(kPageSize - 2) != eor) return std::nullopt;
    if (eor < kHeaderSize || eor > kPageSize - kTrailerSize) return std::nullopt;
    return LogPage{sequence, eor - kHeaderSize};
}

// The slot runs of a redo record's data, from its end backwards, into `slots`; false when
// they do not fill the data exactly or leave the node.
bool SlotRuns(const platform::ByteView& data, int nodeSlots, RecordSlots& slots) {
    std::size_t end = data.size();
    while (end > 0) {
        if (end < 4) return false;
        int first = *data.u16(end - 4);
        std::size_t count = *data.u16(end - 2);
        std::size_t bytes = count << kSlotLog2;
        if (count == 0 || bytes > end - 4 || first + count > static_cast<std::size_t>(nodeSlots)) return false;
        std::size_t at = end - 4 - bytes;
        // Runs are written in order, so a slot met again from the end is the later one.
        for (std::size_t i = 0; i < count; ++i)
            slots.offer(first + static_cast<int>(i), data.data() + at + (i << kSlotLog2));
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
        std::memcpy(window() + pages_.size() * kDataSize, page + kHeaderSize, kDataSize);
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
        while (end >= stop + kDescriptorSize) {
            std::size_t at = end - kDescriptorSize;
            std::size_t length = *stream.u16(at + 10);
            if (length > at) break;  // begins before the window
            records.emplace_back(at, length);
            end = at - length;
        }
        DirectoryImage image;  // one for all records: its table of slots is not small
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            const auto [at, length] = *it;
            const platform::ByteView descriptor = *stream.sub(at, kDescriptorSize);
            LogRecord record;
            record.order = std::uint64_t{sequence} * kDataSize + at + kDescriptorSize - lastBase;
            record.transaction = *descriptor.u32(0);
            const std::uint16_t type = *descriptor.u16(8);
            image.slots.clear();
            if (type == kRedoPage && decodeImage(descriptor, *stream.sub(at - length, length), image)) {
                image.order = record.order;
                record.kind = LogRecord::Kind::DirectoryImage;
                record.image = &image;
            } else if (type == kUpdateMap) {
                record.kind = LogRecord::Kind::UpdateMap;
                record.inode = *descriptor.u32(20);
            } else if (type == kCommit) {
                record.kind = LogRecord::Kind::Commit;
            }
            visit.record(record);
        }
    }

private:
    static bool decodeImage(const platform::ByteView& descriptor, const platform::ByteView& data,
                            DirectoryImage& image) {
        std::uint16_t redoType = *descriptor.u16(24);
        if ((redoType & kDirectoryTree) == 0 || *descriptor.u16(26) != kSlotLog2) return false;
        image.directory = *descriptor.u32(20);
        image.root = (redoType & kTreeRoot) != 0;
        return SlotRuns(data, image.root ? kRootSlots : kPageSlots, image.slots);
    }

    std::uint8_t* window() { return stream_.data() + first_ * kDataSize; }
    const std::uint8_t* window() const { return stream_.data() + first_ * kDataSize; }

    std::deque<LogPage> pages_;
    std::vector<std::uint8_t> stream_;
    std::size_t first_ = 0;  // the buffer page the window begins at
};

}  // namespace

std::optional<LogSuperblock> DecodeLogSuperblock(const platform::ByteView& page) {
    auto magic = page.u32(0);
    auto size = page.u32(12);
    auto blockSize = page.u32(16);
    auto end = page.u32(32);
    if (!magic || *magic != LogSuperblock::kMagic || !size || !blockSize || *blockSize != kPageSize || !end)
        return std::nullopt;
    return LogSuperblock{*size, *end};
}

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
            if (whole || read(first + i, 1, raw) == 0) page = DecodeLogPage(raw);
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
