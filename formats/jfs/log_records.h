// The structures of the JFS log: the log superblock in the log's second page, the header
// and trailer of each log page, and the 36-byte descriptor that ends every record (its
// data lie just before it). The walk over them is inline_log.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "little_endian.h"

namespace jfs {

struct LogSuperblock {
    static constexpr std::uint32_t kMagic = 0x87654321;
    static constexpr std::size_t kMagicAt = 0;
    static constexpr std::size_t kPagesAt = 12;
    static constexpr std::size_t kBlockSizeAt = 16;
    static constexpr std::size_t kEndAt = 32;
    std::uint32_t pages = 0;   // log pages, the superblock's page included
    std::uint32_t end = 0;     // offset of the last record at the last unmount
};

// Decodes log page 1; nothing when its magic or page size is wrong.
std::optional<LogSuperblock> DecodeLogSuperblock(const platform::ByteView& page);

// A log page's header and trailer: both carry the page's sequence number and where its
// records end (an offset in the page, the header counted).
struct LogPage {
    static constexpr std::size_t kHeaderSize = 8;
    static constexpr std::size_t kTrailerSize = 8;
    static constexpr std::size_t kSequenceAt = 0;     // in the header, and again in the trailer
    static constexpr std::size_t kEndOfRecordsAt = 6;  // likewise
    std::uint32_t sequence = 0;
    std::size_t endOfRecords = 0;  // within the data area
};

// The page's sequence and end of records; nothing when the header and trailer disagree,
// the end of records lies outside the data area or the page is shorter than `pageSize`.
std::optional<LogPage> DecodeLogPage(const platform::ByteView& page, std::size_t pageSize);

// The descriptor of one record. A redo record of a page and an update-map record name
// the inode (of the directory, of the inode whose allocation changes) at the same place.
struct LogDescriptor {
    static constexpr std::size_t kSize = 36;
    // Record types.
    static constexpr std::uint16_t kCommit = 0x8000;
    static constexpr std::uint16_t kRedoPage = 0x0800;
    static constexpr std::uint16_t kUpdateMap = 0x0008;
    // What a redo record's page is.
    static constexpr std::uint16_t kDirectoryTree = 0x0004;
    static constexpr std::uint16_t kTreeRoot = 0x0010;

    static constexpr std::size_t kTransactionAt = 0;
    static constexpr std::size_t kTypeAt = 8;
    static constexpr std::size_t kLengthAt = 10;  // of the data before the descriptor
    static constexpr std::size_t kInodeAt = 20;
    static constexpr std::size_t kPageTypeAt = 24;
    static constexpr std::size_t kLineLog2At = 26;  // log2 of the size of the pieces the data holds

    std::uint32_t transaction = 0;
    std::uint16_t type = 0;
    std::uint16_t length = 0;
    std::uint32_t inode = 0;
    std::uint16_t pageType = 0;
    std::uint16_t lineLog2 = 0;

    bool directoryTree() const { return (pageType & kDirectoryTree) != 0; }
    bool treeRoot() const { return (pageType & kTreeRoot) != 0; }
};

// The descriptor at the start of `bytes`; nothing when fewer than kSize bytes are there.
// Inline: the walk decodes one for every record of the log.
inline std::optional<LogDescriptor> DecodeLogDescriptor(const platform::ByteView& bytes) {
    if (bytes.size() < LogDescriptor::kSize) return std::nullopt;
    LogDescriptor d;
    d.transaction = *bytes.u32(LogDescriptor::kTransactionAt);
    d.type = *bytes.u16(LogDescriptor::kTypeAt);
    d.length = *bytes.u16(LogDescriptor::kLengthAt);
    d.inode = *bytes.u32(LogDescriptor::kInodeAt);
    d.pageType = *bytes.u16(LogDescriptor::kPageTypeAt);
    d.lineLog2 = *bytes.u16(LogDescriptor::kLineLog2At);
    return d;
}

}  // namespace jfs
