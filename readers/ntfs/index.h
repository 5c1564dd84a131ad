// Directory indexes ("$I30"): the index root in the record, index blocks (INDX), their
// entries and the file-name keys they carry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "little_endian.h"

namespace ntfs {

constexpr std::uint32_t kAttributeStandardInformation = 0x10;
constexpr std::uint32_t kAttributeList = 0x20;
constexpr std::uint32_t kAttributeFileName = 0x30;
constexpr std::uint32_t kAttributeData = 0x80;
constexpr std::uint32_t kAttributeIndexRoot = 0x90;
constexpr std::uint32_t kAttributeIndexAllocation = 0xA0;
constexpr std::uint32_t kAttributeBitmap = 0xB0;
constexpr std::uint8_t kDosNamespace = 2;
constexpr std::uint8_t kLastEntry = 0x02;

struct IndexRoot {
    std::uint32_t indexBlockSize = 0;
    std::uint32_t entriesOffset = 0;  // from the index header at 16
    std::uint32_t indexLength = 0;
    std::uint8_t flags = 0;           // 1: entries in index blocks too
    platform::ByteView value;
    // The node's entries: from the header's entries offset up to its length, inside the value.
    platform::ByteView entries() const;
};
std::optional<IndexRoot> DecodeIndexRoot(const platform::ByteView& value);

// Entries of an INDX block (fixed up): from the header at 24.
platform::ByteView IndexBlockEntries(const platform::ByteView& block);

struct FileNameKey {
    std::uint64_t parent = 0;           // 48-bit record number of the directory
    std::uint16_t parentSequence = 0;   // that directory's sequence number when the name was made
    std::uint64_t dataSize = 0;
    std::uint32_t attributes = 0;
    std::uint8_t nameSpace = 0;
    std::span<const std::uint8_t> name;  // UTF-16LE
    std::size_t nameLength() const { return name.size() / 2; }
};
std::optional<FileNameKey> DecodeFileName(const platform::ByteView& key);

struct IndexEntry {
    std::uint64_t record = 0;  // 48-bit record number
    std::uint8_t flags = 0;
    std::optional<FileNameKey> key;
    bool last() const { return (flags & kLastEntry) != 0; }
};

// The entries of one node in order, up to the last-entry marker; an entry that does not
// lie inside the node ends the walk.
class IndexEntryWalk {
public:
    explicit IndexEntryWalk(const platform::ByteView& entries) : entries_(entries) {}
    std::optional<IndexEntry> next();

private:
    platform::ByteView entries_;
    std::size_t offset_ = 0;
    bool done_ = false;
};

struct StandardInformation {
    std::uint64_t created = 0, modified = 0, changed = 0, accessed = 0;  // 100 ns since 1601
    std::uint32_t attributes = 0;
};
std::optional<StandardInformation> DecodeStandardInformation(const platform::ByteView& value);

// 100-ns units since 1601 as seconds since 1970, held to the 32-bit range.
std::uint32_t UnixSeconds(std::uint64_t ntfsTime);

}  // namespace ntfs
