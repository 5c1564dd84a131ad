/*
 * Validates and decodes the log superblock and each log page's header and trailer, giving nothing
 * when a check fails.
 */
#include "log_records.h"

#include "layout.h"

namespace jfs {

std::optional<LogSuperblock> DecodeLogSuperblock(const platform::ByteView& page) {
    auto magic = page.u32(LogSuperblock::kMagicAt);
    auto pages = page.u32(LogSuperblock::kPagesAt);
    auto blockSize = page.u32(LogSuperblock::kBlockSizeAt);
    auto end = page.u32(LogSuperblock::kEndAt);
    if (!magic || *magic != LogSuperblock::kMagic || !pages || !blockSize || *blockSize != kPageSize || !end)
        return std::nullopt;
    return LogSuperblock{*pages, *end};
}

std::optional<LogPage> DecodeLogPage(const platform::ByteView& page, std::size_t pageSize) {
    // The second test keeps the subtraction below from wrapping.
    if (page.size() < pageSize || pageSize < LogPage::kHeaderSize + LogPage::kTrailerSize) return std::nullopt;
    const std::size_t trailer = pageSize - LogPage::kTrailerSize;
    auto sequence = page.u32(LogPage::kSequenceAt);
    auto end = page.u16(LogPage::kEndOfRecordsAt);
    auto trailerSequence = page.u32(trailer + LogPage::kSequenceAt);
    auto trailerEnd = page.u16(trailer + LogPage::kEndOfRecordsAt);
    // A missing trailer value compares unequal to a present header value, so it needs no test of
    // its own.
    if (!sequence || !end || sequence != trailerSequence || end != trailerEnd) return std::nullopt;
    if (*end < LogPage::kHeaderSize || *end > trailer) return std::nullopt;
    // Rebased to the data area, since the walk joins pages without their headers: a stored end of
    // 108 becomes 100.
    return LogPage{*sequence, *end - LogPage::kHeaderSize};
}

}  // namespace jfs
