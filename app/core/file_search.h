// The search of one file's contents for a text, read from the volume in 512 KiB chunks.
// Plain logic over the library's JFSRead.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "volume_records.h"

namespace nalo {

constexpr std::uint32_t kSearchChunkSize = 524288;

// True at the first position where `pattern` occurs in `data`; false when data is
// shorter than the pattern. An empty pattern is found at once.
bool FindBytes(std::span<const std::uint8_t> data, std::span<const std::uint8_t> pattern);

// Upper case, in place, as the search compares without regard to case (the letters of
// ASCII; other bytes stay).
void UpperCaseBytes(std::span<std::uint8_t> bytes);

// Whether the file holds `text`. Chunks overlap by the text's length, so a text across a
// chunk boundary is found. A read error or `abort` set before a chunk counts as not found.
bool SearchFileContents(VolumeContext* volume, std::uint64_t inode, const std::string& text, bool matchCase,
                        const std::atomic<bool>& abort);

}  // namespace nalo
