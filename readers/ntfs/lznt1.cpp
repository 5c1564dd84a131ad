/*
 * Expands LZNT1 data one chunk at a time and measures chains of chunks without expanding them.
 * ChunkSpan judges a header, CompressedSpan follows those spans from chunk to chunk, and
 * ntfs_uncompblock decodes a single chunk. Back references reach only into the output of the same
 * chunk, so no state passes between calls.
 */
#include "lznt1.h"

#include <algorithm>
#include <cstring>

namespace ntfs {
namespace {

constexpr std::uint16_t kCompressed = 0x8000;
constexpr std::uint16_t kLengthMask = 0x0FFF;

std::uint16_t HeaderAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

std::size_t ChunkSpan(std::uint16_t header) {
    // The low 12 bits hold the span less 3: 0xB005 gives 8 bytes, and the plain header 0x0FFF
    // gives 4098, two of header and 4096 of data.
    if ((header & kCompressed) != 0 || (header & kLengthMask) == kLengthMask) return (header & kLengthMask) + 3u;
    return 0;
}

std::size_t CompressedSpan(std::span<const std::uint8_t> unit, std::size_t chunks) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::max<std::size_t>(chunks, 1); ++i) {
        if (at + 2 > unit.size()) return 0;
        std::size_t span = ChunkSpan(HeaderAt(unit, at));
        if (span == 0 || span > unit.size() - at) return 0;
        at += span;
    }
    return at;
}

ChunkResult ntfs_uncompblock(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    ChunkResult result;
    if (input.size() < 2) return result;
    const std::uint16_t header = HeaderAt(input, 0);
    const std::size_t limit = std::min(output.size(), kChunkSize);
    if ((header & kCompressed) == 0) {
        if ((header & kLengthMask) != kLengthMask) return result;
        std::size_t copy = std::min({limit, kChunkSize, input.size() - 2});
        std::memcpy(output.data(), input.data() + 2, copy);
        // The consumed count is the full 4098 even for shorter input; valid needs all 4096 bytes
        // copied.
        result = {kChunkSize + 2, copy, copy == kChunkSize};
        return result;
    }
    const std::size_t end = std::min<std::size_t>((header & kLengthMask) + 3u, input.size());
    result.consumed = (header & kLengthMask) + 3u;
    std::size_t in = 2;
    std::size_t out = 0;
    while (in < end && out < limit) {
        std::uint8_t flags = input[in++];
        for (int bit = 0; bit < 8 && in < end && out < limit; ++bit, flags >>= 1) {
            if ((flags & 1) == 0) {
                output[out++] = input[in++];
                continue;
            }
            if (in + 2 > end) {
                result.produced = out;
                return result;  // a token cut off by the chunk's end
            }
            std::uint16_t token = HeaderAt(input, in);
            in += 2;
            unsigned lengthBits = 12;
            // The token's split moves with the output position: up to 16 bytes out leave 12 length
            // bits, 17 to 32 leave 11, and so on down to 4.
            for (std::size_t q = out - 1; q > 15 && lengthBits > 4; q >>= 1) --lengthBits;
            if (out == 0) {
                result.produced = out;
                return result;  // nothing to refer back to
            }
            std::size_t displacement = (token >> lengthBits) + 1u;
            // With 20 bytes out, token 0x1802 splits at bit 11: displacement 3 + 1 = 4, length 2 +
            // 3 = 5.
            std::size_t length = (token & ((1u << lengthBits) - 1)) + 3u;
            if (displacement > out) {
                result.produced = out;
                return result;  // reaches before the chunk's start
            }
            if (length > limit - out) length = limit - out;
            // Copied byte by byte because source and target may overlap: displacement 1 with
            // length 5 repeats the last byte five times.
            for (std::size_t i = 0; i < length; ++i, ++out) output[out] = output[out - displacement];
        }
    }
    result.produced = out;
    result.valid = true;
    return result;
}

}  // namespace ntfs
