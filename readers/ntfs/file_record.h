// FILE and INDX records: the update-sequence fix-up, the FILE header, and the attribute
// records of a FILE record, each checked to lie inside the record before it is used.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "little_endian.h"

namespace ntfs {

// The reader's own codes. Their values are the platform codes its callers expect, so
// faults of one kind share a value: 11 is a structure of the wrong form, 13 data that
// does not hold together.
enum ReaderCode : std::uint32_t {
    kNoData = 1,                          // a copy found no record or no data attribute
    kNotFileRecord = 11,                  // a record without its "FILE" signature
    kRunNotFound = kNotFileRecord,        // a VCN the run list does not map
    kFixupMismatch = 13,                  // a torn record
    kAttributeMissing = kFixupMismatch,   // an attribute the attribute list names but no record holds
};

constexpr std::uint32_t kEndOfAttributes = 0xFFFFFFFF;  // the type that ends a record's attributes
constexpr std::uint16_t kRecordInUse = 0x01;
constexpr std::uint16_t kRecordIsDirectory = 0x02;

// Checks and undoes the update sequence of a FILE or INDX record: 0 or kFixupMismatch.
std::uint32_t ApplyFixups(std::span<std::uint8_t> record);

bool HasSignature(const platform::ByteView& record, const char* signature);

struct FileRecordHeader {
    std::uint16_t sequence = 0;        // raised by one each time the record is freed
    std::uint16_t firstAttribute = 0;
    std::uint16_t flags = 0;
    std::uint64_t baseReference = 0;   // 0 in a base record; in an extension record, its base's reference
    std::uint16_t linkCount = 0;       // the names of the file in directories
    bool inUse() const { return (flags & kRecordInUse) != 0; }
    std::uint64_t baseRecord() const { return baseReference & 0xFFFFFFFFFFFFull; }
    std::uint16_t baseSequence() const { return static_cast<std::uint16_t>(baseReference >> 48); }
};
std::optional<FileRecordHeader> DecodeFileRecordHeader(const platform::ByteView& record);

struct Attribute {
    std::uint32_t type = 0;
    std::uint32_t length = 0;
    bool nonResident = false;
    std::uint16_t flags = 0;
    std::span<const std::uint8_t> nameBytes;   // UTF-16LE code units
    // resident
    platform::ByteView value;
    // non-resident
    std::uint64_t lowestVcn = 0;
    std::uint64_t highestVcn = 0;
    platform::ByteView runList;
    std::uint8_t compressionUnit = 0;
    std::uint64_t allocatedSize = 0;
    std::uint64_t dataSize = 0;
    std::uint64_t initializedSize = 0;
    std::uint64_t compressedSize = 0;
    platform::ByteView bytes;                  // the whole attribute record

    std::size_t nameLength() const { return nameBytes.size() / 2; }
    // The attribute's size in bytes: value length, or data size when non-resident.
    std::uint64_t size() const { return nonResident ? dataSize : value.size(); }
};

// The attribute records of a FILE record in order, up to the end marker. A record that
// does not lie inside the FILE record (or is too short for its kind) ends the walk.
class AttributeWalk {
public:
    AttributeWalk(const platform::ByteView& record, std::size_t firstAttribute)
        : record_(record), offset_(firstAttribute) {}
    // The next attribute, or nothing at the end or at a damaged record.
    std::optional<Attribute> next();
    // Why the walk ended: 0 at the end marker, otherwise the length found.
    bool endedCleanly() const { return clean_; }
    std::uint32_t lastLength() const { return lastLength_; }

private:
    platform::ByteView record_;
    std::size_t offset_;
    bool clean_ = false;
    std::uint32_t lastLength_ = 0;
};

std::optional<Attribute> DecodeAttribute(const platform::ByteView& bytes);

}  // namespace ntfs
