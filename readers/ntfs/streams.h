// The named data attributes of a record: the file's streams (file:stream).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "attribute_io.h"
#include "volume_records.h"

namespace ntfs {

// A stream as the record holds it: its name's UTF-16 code units and its size.
struct Stream {
    std::vector<std::uint16_t> name;
    std::uint64_t size = 0;
    bool resident = false;
};

// The named data attributes of the base record (already read), in attribute order (the
// attribute list's, when it has one): ordinal n is element n - 1. A deleted record
// keeps only the streams whose bytes are in the base record itself: clusters and
// extension records it had may be another file's by now.
std::vector<Stream> StreamsOf(VolumeContext* volume, std::uint64_t number, const std::uint8_t* record);

// JFSQueryStreams: 0 with every stream in entries (in/out *count), ERROR_BUFFER_OVERFLOW
// with *count the streams the record has when there is not room for all of them,
// JTE_INODE_NOT_FOUND when the record cannot be read or is no base record.
std::uint32_t QueryStreams(VolumeContext* volume, std::uint32_t number, StreamEntry* entries, std::uint32_t* count);

// The name of stream `ordinal` (from 1) of the record: nothing when it has no such stream.
std::optional<std::vector<std::uint16_t>> StreamName(VolumeContext* volume, std::uint64_t number,
                                                     const std::uint8_t* record, std::uint32_t ordinal);

}  // namespace ntfs
