// The LZNT1 chunk decoder alone, and the span check of a compression unit.
#include <cstdint>
#include <vector>

#include "lznt1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    std::vector<std::uint8_t> output(ntfs::kChunkSize);
    std::size_t at = 0;
    for (int chunk = 0; chunk < 16 && at + 2 <= size; ++chunk) {
        ntfs::ChunkResult result = ntfs::ntfs_uncompblock(input.subspan(at), output);
        if (result.consumed == 0 || result.produced > output.size()) break;
        at += result.consumed;
    }
    ntfs::CompressedSpan(input, 16);
    return 0;
}
