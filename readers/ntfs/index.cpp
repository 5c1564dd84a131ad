/*
 * Turns the raw bytes of directory indexes into structures, along with a file's standard
 * information and times. IndexRoot::entries and IndexBlockEntries cut a node's entry area out of
 * its container; IndexEntryWalk steps through such an area and gives the keys to DecodeFileName.
 * Short input yields an empty view or nothing. A decoded name is a span over the bytes it came
 * from, so that buffer must outlive it.
 */
#include "index.h"

#include <algorithm>

namespace ntfs {

platform::ByteView IndexRoot::entries() const {
    std::size_t start = 16u + entriesOffset;
    // A length that runs past the value is cut to its end: entriesOffset 16, indexLength 200 and a
    // 120-byte value give bytes 32 to 120.
    std::size_t end = std::min<std::size_t>(16u + std::size_t{indexLength}, value.size());
    if (start >= end) return {};
    return *value.sub(start, end - start);
}

std::optional<IndexRoot> DecodeIndexRoot(const platform::ByteView& value) {
    auto blockSize = value.u32(8);
    auto entries = value.u32(16);
    auto length = value.u32(20);
    auto flags = value.u8(28);
    if (!blockSize || !entries || !length || !flags) return std::nullopt;
    return IndexRoot{*blockSize, *entries, *length, *flags, value};
}

platform::ByteView IndexBlockEntries(const platform::ByteView& block) {
    auto entries = block.u32(24);
    auto length = block.u32(28);
    if (!entries || !length) return {};
    std::size_t start = 24u + *entries;
    std::size_t end = std::min<std::size_t>(24u + std::size_t{*length}, block.size());
    if (start >= end) return {};
    return *block.sub(start, end - start);
}

std::optional<FileNameKey> DecodeFileName(const platform::ByteView& key) {
    auto parent = key.u64(0);
    auto size = key.u64(48);
    auto attributes = key.u32(56);
    auto length = key.u8(64);
    auto space = key.u8(65);
    if (!parent || !size || !attributes || !length || !space) return std::nullopt;
    // The length byte counts UTF-16 units, so 5 takes 10 bytes.
    auto name = key.sub(66, 2u * *length);
    if (!name) return std::nullopt;
    return FileNameKey{*parent & 0xFFFFFFFFFFFFull, static_cast<std::uint16_t>(*parent >> 48), *size, *attributes, *space,
                       std::span<const std::uint8_t>(name->data(), name->size())};
}

std::optional<IndexEntry> IndexEntryWalk::next() {
    if (done_) return std::nullopt;
    auto reference = entries_.u64(offset_);
    auto length = entries_.u16(offset_ + 8);
    auto keyLength = entries_.u16(offset_ + 10);
    auto flags = entries_.u8(offset_ + 12);
    // An entry shorter than its own 16-byte header is refused; a length of 0 would otherwise keep
    // offset_ in place forever.
    if (!reference || !length || !keyLength || !flags || *length < 16 || !entries_.contains(offset_, *length)) {
        done_ = true;
        return std::nullopt;
    }
    IndexEntry entry;
    entry.record = *reference & 0xFFFFFFFFFFFFull;
    entry.flags = *flags;
    // The marker entry is handed out once, without a key, so callers must test last() before they
    // use the key.
    if (entry.last()) {
        done_ = true;
        return entry;
    }
    if (16u + *keyLength > *length) {
        done_ = true;
        return std::nullopt;
    }
    // A key that does not decode leaves this entry's key empty, and the walk still goes on.
    entry.key = DecodeFileName(*entries_.sub(offset_ + 16, *keyLength));
    offset_ += *length;
    return entry;
}

std::optional<StandardInformation> DecodeStandardInformation(const platform::ByteView& value) {
    if (!value.contains(0, 36)) return std::nullopt;
    return StandardInformation{*value.u64(0), *value.u64(8), *value.u64(16), *value.u64(24), *value.u32(32)};
}

std::uint32_t UnixSeconds(std::uint64_t ntfsTime) {
    constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ull;
    // 116444736010000000 becomes 11644473601 seconds and so returns 1.
    std::uint64_t seconds = ntfsTime / 10000000ull;
    if (seconds < kSecondsFrom1601To1970) return 0;
    seconds -= kSecondsFrom1601To1970;
    return seconds > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(seconds);
}

}  // namespace ntfs
