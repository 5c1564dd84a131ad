/*
 * Lists the named data streams of a file record and finds a stream's name by its ordinal.
 * StreamsOf does the gathering: it walks the record's own attributes and, for a live file with a
 * readable attribute list, takes the streams from that list instead. QueryStreams numbers the
 * result for callers and StreamName looks a number up in a fresh result, so both depend on
 * StreamsOf giving the same order for the same record.
 */
#include "streams.h"

#include <algorithm>
#include <cstring>

#include "deleted_records.h"
#include "directory.h"
#include "index.h"
#include "memory.h"
#include "result_codes.h"
#include "state.h"
#include "volume.h"

namespace ntfs {
namespace {

std::vector<std::uint16_t> UnitsOf(const Attribute& attribute) {
    std::vector<std::uint16_t> units(attribute.nameLength());
    // Units are put together from bytes, low byte first, so the name needs no alignment in the
    // record: 41 00 becomes 0x0041.
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<std::uint16_t>(attribute.nameBytes[2 * i] | attribute.nameBytes[2 * i + 1] << 8);
    return units;
}

}  // namespace

namespace {

constexpr std::uint64_t kMaxListBytes = 1 << 20;

// The bytes of an attribute list, resident or in clusters: nothing when they cannot be read.
std::optional<std::vector<std::uint8_t>> ListBytes(VolumeContext* volume, const Attribute& list) {
    // The list's size comes from the volume, so kMaxListBytes is passed as a limit before memory
    // is taken for it.
    auto whole = WholeAttributeBytes(volume, list, kMaxListBytes);
    if (!whole) return std::nullopt;
    std::vector<std::uint8_t> bytes(*whole);
    if (ReadAttribute(volume, list, bytes.data()) != NO_ERROR) return std::nullopt;
    // The buffer may be larger than the list itself; the surplus is cut off so that the entry walk
    // does not take it for entries.
    bytes.resize(std::min<std::uint64_t>(bytes.size(), list.size()));
    return bytes;
}

// The streams an attribute list names, in its order, each with the size of its first
// part; a stream whose part cannot be found is left out.
std::vector<Stream> StreamsOfList(VolumeContext* volume, const std::uint8_t* record, const platform::ByteView& list) {
    std::vector<Stream> streams;
    for (std::size_t at = 0; at < list.size();) {
        auto entry = DecodeListEntry(list, at);
        // An entry that does not decode ends the walk, and the streams found before it are kept.
        if (!entry) break;
        // A stream split over several records has one entry for each part; only the part at VCN 0
        // is taken, so it is listed once. A name length of 0 is the file's unnamed main data.
        if (entry->type == kAttributeData && entry->nameLength != 0 && entry->startVcn == 0 && entry->name) {
            std::vector<std::uint16_t> units(entry->nameLength);
            for (std::size_t i = 0; i < units.size(); ++i) units[i] = *entry->name->u16(2 * i);
            // The size is taken from the part that starts at VCN 0, as NTFS keeps a non-resident
            // attribute's sizes there.
            if (auto part = FindAttribute(volume, record, kAttributeData, Name(units), 0))
                streams.push_back(Stream{units, part->size(), !part->nonResident});
        }
        at += entry->length;
    }
    return streams;
}

}  // namespace

std::vector<Stream> StreamsOf(VolumeContext* volume, std::uint64_t number, const std::uint8_t* record) {
    std::vector<Stream> streams;
    platform::ByteView bytes(record, StateOf(volume).mftRecordSize);
    auto header = DecodeFileRecordHeader(bytes);
    // An extension record gives no streams of its own: they belong to its base record.
    if (!header || header->baseReference != 0) return streams;
    const bool deleted = IsDeletedRecord(volume, number, record);
    AttributeWalk walk(bytes, header->firstAttribute);
    std::optional<Attribute> list;
    while (auto attribute = walk.next()) {
        // The list is only noted here. The walk goes on collecting the record's own streams, which
        // are the answer if the list cannot be read.
        if (attribute->type == kAttributeList) list = attribute;
        if (attribute->type != kAttributeData || attribute->nameLength() == 0) continue;
        // A later part of a stream split over records is not a stream of its own.
        if (attribute->nonResident && attribute->lowestVcn != 0) continue;
        // A deleted file keeps only its resident streams, whose bytes lie in the record itself and
        // not in clusters.
        if (deleted && attribute->nonResident) continue;
        streams.push_back(Stream{UnitsOf(*attribute), attribute->size(), !attribute->nonResident});
    }
    // A live file whose attributes overflow into extension records: its list names them
    // all, in the record's order. A deleted one's extension records may be others' now.
    if (list && !deleted) {
        const Attribute held = *list;
        // The listed streams replace those collected above; adding them would repeat the ones that
        // lie in this record.
        if (auto listed = ListBytes(volume, held)) return StreamsOfList(volume, record, platform::ByteView(listed->data(), listed->size()));
    }
    return streams;
}

std::uint32_t QueryStreams(VolumeContext* volume, std::uint32_t number, StreamEntry* entries, std::uint32_t* count) {
    // The count is both input and output: the room is saved before it is zeroed, so the error
    // returns below leave 0 unless they set it.
    const std::uint32_t room = *count;
    *count = 0;
    std::uint8_t* record = QueryRecordOf(volume);
    if (ReadFileRecord(volume, number, record) != NO_ERROR) return JTE_INODE_NOT_FOUND;
    auto header = DecodeFileRecordHeader(platform::ByteView(record, StateOf(volume).mftRecordSize));
    // StreamsOf gives an empty list for such a record too; checking here tells a record that is no
    // file from a file without named streams.
    if (!header || header->baseReference != 0) return JTE_INODE_NOT_FOUND;
    std::vector<Stream> streams = StreamsOf(volume, number, record);
    // Nothing is written when the room is too small: 3 streams with room for 2 return a count of 3
    // and the overflow code, so the caller can come back with enough entries.
    if (streams.size() > room) {
        *count = static_cast<std::uint32_t>(streams.size());
        return ERROR_BUFFER_OVERFLOW;
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
        StreamEntry& entry = entries[i];
        entry = StreamEntry{};
        // Ordinals start at 1; StreamName takes the 1 off again and refuses 0.
        entry.ordinal = static_cast<std::uint32_t>(i + 1);
        entry.size = streams[i].size;
        // ConvertUtf16 is given bytes, so the units are split again, low byte first, the reverse
        // of UnitsOf.
        std::vector<std::uint8_t> raw(streams[i].name.size() * 2);
        for (std::size_t u = 0; u < streams[i].name.size(); ++u) {
            raw[2 * u] = static_cast<std::uint8_t>(streams[i].name[u]);
            raw[2 * u + 1] = static_cast<std::uint8_t>(streams[i].name[u] >> 8);
        }
        ConvertUtf16(raw, entry.name);
    }
    *count = static_cast<std::uint32_t>(streams.size());
    return NO_ERROR;
}

std::optional<std::vector<std::uint16_t>> StreamName(VolumeContext* volume, std::uint64_t number,
                                                     const std::uint8_t* record, std::uint32_t ordinal) {
    std::vector<Stream> streams = StreamsOf(volume, number, record);
    // Ordinal 0 has to be refused before the subtraction below, which would wrap to a huge index.
    if (ordinal == 0 || ordinal > streams.size()) return std::nullopt;
    return std::move(streams[ordinal - 1].name);
}

}  // namespace ntfs
