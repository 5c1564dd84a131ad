// The inline log at the end of the aggregate: a log superblock in its second page, then
// log pages of 4096 bytes, each with an 8-byte header and trailer that carry the page's
// sequence number and the end of its last record. A record is its data followed by a
// 36-byte descriptor, and may run on into the next page; the walk reads records backwards
// from each page's end of records. Only what the names of deleted files need is decoded:
// the redo records of directory-tree nodes, whose data are whole 32-byte slots, each run
// of slots followed by its (first slot, slot count) pair.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "little_endian.h"

namespace jfs {

struct LogSuperblock {
    static constexpr std::uint32_t kMagic = 0x87654321;
    std::uint32_t pages = 0;   // log pages, the superblock's page included
    std::uint32_t end = 0;     // offset of the last record at the last unmount
};

// Decodes log page 1; nothing when its magic or page size is wrong.
std::optional<LogSuperblock> DecodeLogSuperblock(const platform::ByteView& page);

// The slots one redo record of a directory node carries, as they were after the change.
struct DirectoryImage {
    std::uint64_t order = 0;        // larger is later: page sequence and offset of the record's end
    std::uint32_t directory = 0;    // inode number of the directory
    bool root = false;              // the 9-slot root inside the directory's inode
    std::map<int, platform::ByteView> slots;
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
