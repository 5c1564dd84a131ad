/*
 * Turns the raw bytes of a file record into a header and attributes, with each offset and length
 * from disk checked against the bytes at hand. ApplyFixups has to run on a freshly read record
 * before the rest is decoded. AttributeWalk then cuts the record into attributes and passes each
 * to DecodeAttribute, whose results point into the record's buffer and are valid only as long as
 * it is unchanged.
 */
#include "file_record.h"

#include <cstring>

namespace ntfs {
namespace {

constexpr std::size_t kStride = 512;
constexpr std::size_t kResidentHeader = 24;
constexpr std::size_t kNonResidentHeader = 64;

}  // namespace

// Changes the record in place, and on a mismatch may leave earlier strides already restored. Run
// it once per read: afterwards the stride ends hold data, no longer the sequence number.
std::uint32_t ApplyFixups(std::span<std::uint8_t> record) {
    platform::ByteView view(record.data(), record.size());
    auto offset = view.u16(4);
    auto count = view.u16(6);
    if (!offset || !count || *count <= 1) return kFixupMismatch;
    // The count includes the sequence number itself. A 1024-byte record has a count of 3: two
    // strides, ending at bytes 510 and 1022.
    std::size_t strides = *count - 1u;
    if (!view.contains(*offset, 2u * *count) || strides * kStride > record.size()) return kFixupMismatch;
    std::uint16_t sequence = *view.u16(*offset);
    for (std::size_t i = 1; i <= strides; ++i) {
        std::size_t end = i * kStride - 2;
        if (*view.u16(end) != sequence) return kFixupMismatch;
        record[end] = record[*offset + 2 * i];
        record[end + 1] = record[*offset + 2 * i + 1];
    }
    return 0;
}

bool HasSignature(const platform::ByteView& record, const char* signature) {
    return record.contains(0, 4) && std::memcmp(record.data(), signature, 4) == 0;
}

std::optional<FileRecordHeader> DecodeFileRecordHeader(const platform::ByteView& record) {
    auto sequence = record.u16(16);
    auto first = record.u16(20);
    auto flags = record.u16(22);
    auto base = record.u64(32);
    auto links = record.u16(18);
    if (!sequence || !first || !flags || !base || !links) return std::nullopt;
    return FileRecordHeader{*sequence, *first, *flags, *base, *links};
}

std::optional<Attribute> DecodeAttribute(const platform::ByteView& bytes) {
    Attribute a;
    a.bytes = bytes;
    a.type = bytes.u32(0).value_or(0);
    a.length = static_cast<std::uint32_t>(bytes.size());
    auto nonResident = bytes.u8(8);
    auto nameLength = bytes.u8(9);
    auto nameOffset = bytes.u16(10);
    auto flags = bytes.u16(12);
    if (!nonResident || !nameLength || !nameOffset || !flags) return std::nullopt;
    a.nonResident = *nonResident != 0;
    a.flags = *flags;
    // The length is in UTF-16 units, so a name of 4 units takes 8 bytes.
    auto name = bytes.sub(*nameOffset, 2u * *nameLength);
    if (!name) return std::nullopt;
    a.nameBytes = std::span<const std::uint8_t>(name->data(), name->size());
    if (!a.nonResident) {
        auto valueLength = bytes.u32(16);
        auto valueOffset = bytes.u16(20);
        if (bytes.size() < kResidentHeader || !valueLength || !valueOffset) return std::nullopt;
        auto value = bytes.sub(*valueOffset, *valueLength);
        if (!value) return std::nullopt;
        a.value = *value;
        return a;
    }
    // This check covers the unchecked reads below, the last of which ends at byte 64.
    if (bytes.size() < kNonResidentHeader) return std::nullopt;
    a.lowestVcn = *bytes.u64(16);
    a.highestVcn = *bytes.u64(24);
    std::uint16_t runs = *bytes.u16(32);
    if (runs > bytes.size()) return std::nullopt;
    a.runList = *bytes.sub(runs, bytes.size() - runs);
    a.compressionUnit = *bytes.u8(34);
    a.allocatedSize = *bytes.u64(40);
    a.dataSize = *bytes.u64(48);
    a.initializedSize = *bytes.u64(56);
    a.compressedSize = bytes.u64(64).value_or(0);
    return a;
}

std::optional<Attribute> AttributeWalk::next() {
    auto type = record_.u32(offset_);
    auto length = record_.u32(offset_ + 4);
    // No attribute is returned at the end or at damage alike; clean_ becomes true only when the
    // end marker was read.
    if (!type || *type == kEndOfAttributes) {
        clean_ = type.has_value();
        return std::nullopt;
    }
    lastLength_ = length.value_or(0);
    // A length of 0 would keep the walk on the same attribute forever.
    if (!length || *length < 16 || *length % 8 != 0) return std::nullopt;
    auto bytes = record_.sub(offset_, *length);
    if (!bytes) return std::nullopt;
    auto attribute = DecodeAttribute(*bytes);
    if (!attribute) return std::nullopt;
    // The offset moves only past an attribute that decoded, so another call after a failure meets
    // the same bytes.
    offset_ += *length;
    return attribute;
}

}  // namespace ntfs
