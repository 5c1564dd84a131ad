// LZNT1, the compression of NTFS compression units: a chain of chunks, each a 16-bit
// header and up to 4096 bytes of data once expanded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ntfs {

constexpr std::size_t kChunkSize = 4096;

// Bytes a chunk header says the chunk occupies (header included), or 0 when it is not a
// chunk header (neither compressed nor a plain 4096-byte chunk).
std::size_t ChunkSpan(std::uint16_t header);

// Bytes the first `chunks` (at least one) chunks of a unit occupy, or 0 when one of
// their headers is not a chunk header or a chunk runs past the unit.
std::size_t CompressedSpan(std::span<const std::uint8_t> unit, std::size_t chunks);

struct ChunkResult {
    std::size_t consumed = 0;  // input bytes, header included
    std::size_t produced = 0;  // output bytes
    bool valid = false;        // every token stayed inside the chunk and the output
};

// Expands one chunk at the start of `input` into `output` (kChunkSize bytes).
ChunkResult ntfs_uncompblock(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

}  // namespace ntfs
