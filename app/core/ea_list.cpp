/*
 * Rewrites stored attribute lists into the padded form and picks a file's name, type and icon out
 * of them. ReadNameTypeIcon runs the whole path: ConvertEaList repacks the entries StoredEntries
 * found, PaddedEntries walks the result, and small helpers cut the data out of each typed value.
 * Beside that path, EaValueSize and MultiValueSize measure a value by mutual recursion. Damaged
 * input shortens or empties a result, or gives kEaUnknownSize.
 */
#include "ea_list.h"

#include <algorithm>
#include <cstring>

namespace nalo {

namespace {

using platform::ByteView;

constexpr std::size_t kStoredHeader = 4;   // flags, name length, value length
constexpr std::size_t kPaddedHeader = 8;   // offset to next, then the stored header
constexpr int kMaxMultiValueDepth = 16;

// The 1 is the zero after the name; adding 3 and masking rounds up to a multiple of 4. A 5-byte
// name with a 7-byte value needs 5 + 7 + 1 + 8 = 21 bytes and takes 24.
std::size_t PaddedEntrySize(std::size_t nameLength, std::size_t valueLength) {
    return (nameLength + valueLength + 1 + kPaddedHeader + 3) & ~std::size_t{3};
}

struct StoredEntry {
    std::size_t offset;
    std::uint8_t flags;
    std::uint8_t nameLength;
    std::uint16_t valueLength;
};

// The stored entries that lie wholly inside the list's total length.
std::vector<StoredEntry> StoredEntries(ByteView source) {
    std::vector<StoredEntry> entries;
    std::uint32_t total = source.u32(0).value_or(0);
    // A total beyond the source is cut to the source; one that cannot be read counts as 0 and
    // leaves no entries. The view starts at the source's first byte, so entry offsets hold in
    // both.
    ByteView list = source.sub(0, std::min<std::size_t>(total, source.size())).value_or(ByteView());
    for (std::size_t at = 4; list.contains(at, kStoredHeader);) {
        StoredEntry entry{at, *list.u8(at), *list.u8(at + 1), *list.u16(at + 2)};
        std::size_t size = kStoredHeader + entry.nameLength + 1 + entry.valueLength;
        // The place of the next entry follows from this one's size, so the first entry that runs
        // past the end also ends the list.
        if (!list.contains(at, size)) break;
        entries.push_back(entry);
        at += size;
    }
    return entries;
}

std::uint16_t ValueSizeAt(ByteView value, int depth);

std::uint16_t MultiValueSizeAt(ByteView value, int depth) {
    // Nested values come back here through ValueSizeAt one level deeper; the bound keeps damaged
    // data from recursing without limit.
    if (depth > kMaxMultiValueDepth) return kEaUnknownSize;
    std::optional<MultiValueLayout> layout = MultiValueLayoutOf(value);
    if (!layout) return kEaUnknownSize;
    std::size_t at = layout->firstEntry;
    for (std::uint16_t i = 0; i < layout->count; ++i) {
        std::optional<ByteView> rest = value.sub(at, value.size() - std::min(at, value.size()));
        if (!rest) return kEaUnknownSize;
        std::uint16_t size = ValueSizeAt(*rest, depth + 1);
        if (size == kEaUnknownSize) return kEaUnknownSize;
        // Entries lie back to back, so each size gives the next start. With a first entry at 6 and
        // one ASCII value of 3 bytes (size 7), the total is 13.
        at += size;
    }
    return at <= value.size() && at < kEaUnknownSize ? static_cast<std::uint16_t>(at) : kEaUnknownSize;
}

std::uint16_t ValueSizeAt(ByteView value, int depth) {
    std::optional<std::uint16_t> type = value.u16(0);
    if (!type) return kEaUnknownSize;
    switch (*type) {
        case kEaAscii:
        case kEaBinary:
        case kEaBitmap:
        case kEaMetafile:
        case kEaIcon:
        case kEaAsn1: {
            std::optional<std::uint16_t> length = value.u16(2);
            // The sum must stay below 0xFFFF, which means unknown: a length of 65530 gives 65534,
            // while 65531 is refused.
            if (!length || !value.contains(4, *length) || *length + 4u >= kEaUnknownSize) return kEaUnknownSize;
            return static_cast<std::uint16_t>(*length + 4);
        }
        case kEaMultiValue: return MultiValueSizeAt(value, depth);
        default: return kEaUnknownSize;
    }
}

std::string Text(ByteView data, std::size_t limit) {
    std::size_t length = std::min(data.size(), limit);
    if (length == 0) return {};
    const char* text = reinterpret_cast<const char*>(data.data());
    return std::string(text, strnlen(text, length));
}

}  // namespace

bool ConvertEaList(ByteView source, std::vector<std::uint8_t>& destination, std::size_t capacity,
                   std::optional<std::size_t> sourceOffset, std::size_t* translatedOffset) {
    destination.clear();
    if (source.u32(0).value_or(0) == 4) return true;
    // Two passes: the first settles how many entries fit, so that the buffer is sized once and the
    // second knows which entry is last. The source must not view the destination's own bytes,
    // which are replaced here.
    std::vector<StoredEntry> entries = StoredEntries(source);
    std::size_t total = 4;
    std::size_t taken = 0;
    bool complete = true;
    for (const StoredEntry& entry : entries) {
        std::size_t size = PaddedEntrySize(entry.nameLength, entry.valueLength);
        if (total + size > capacity) {
            complete = false;
            break;
        }
        total += size;
        ++taken;
    }
    // The zero fill also supplies the padding after each entry, as the copy below writes only
    // header, name and value.
    destination.assign(total, 0);
    platform::StoreLe<std::uint32_t>(destination.data(), static_cast<std::uint32_t>(total));
    std::size_t at = 4;
    for (std::size_t i = 0; i < taken; ++i) {
        const StoredEntry& entry = entries[i];
        std::size_t size = PaddedEntrySize(entry.nameLength, entry.valueLength);
        std::uint8_t* target = destination.data() + at;
        platform::StoreLe<std::uint32_t>(target, i + 1 == taken ? 0u : static_cast<std::uint32_t>(size));
        std::size_t body = kStoredHeader + entry.nameLength + 1u + entry.valueLength;
        std::memcpy(target + 4, source.data() + entry.offset, body);
        // Left untouched when the offset matches no entry or its entry did not fit, so a caller
        // should set a default first.
        if (sourceOffset && *sourceOffset == entry.offset && translatedOffset) *translatedOffset = at;
        at += size;
    }
    return complete;
}

// Each value is a view into the list, which must stay alive and unchanged while the entries are
// used.
std::vector<EaEntry> PaddedEntries(const std::vector<std::uint8_t>& list) {
    std::vector<EaEntry> entries;
    ByteView view(list.data(), list.size());
    for (std::size_t at = 4; view.contains(at, kPaddedHeader);) {
        std::uint32_t next = *view.u32(at);
        std::uint8_t nameLength = *view.u8(at + 5);
        std::uint16_t valueLength = *view.u16(at + 6);
        std::size_t nameAt = at + kPaddedHeader;
        if (nameLength == 0 || !view.contains(nameAt, nameLength + 1u + valueLength)) break;
        entries.push_back({*view.u8(at + 4), std::string(reinterpret_cast<const char*>(view.data() + nameAt), nameLength),
                           *view.sub(nameAt + nameLength + 1, valueLength)});
        if (next == 0) break;
        at += next;
    }
    return entries;
}

std::optional<MultiValueLayout> MultiValueLayoutOf(ByteView value) {
    std::optional<std::uint16_t> word4 = value.u16(4);
    if (!word4) return std::nullopt;
    // The value types listed in the header all lie above 0x8000. Such a word at offset 4 is
    // therefore the first entry's type, and the count sits at 2; otherwise the code page is at 2
    // and the count at 4.
    if (*word4 <= 0x8000) return MultiValueLayout{*word4, 6};
    return MultiValueLayout{*value.u16(2), 4};
}

ByteView LengthLedData(ByteView value) {
    std::uint16_t length = value.u16(2).value_or(0);
    std::size_t available = value.size() > 4 ? value.size() - 4 : 0;
    return value.sub(4, std::min<std::size_t>(length, available)).value_or(ByteView());
}

std::uint16_t EaValueSize(ByteView value) { return ValueSizeAt(value, 0); }
std::uint16_t MultiValueSize(ByteView value) { return MultiValueSizeAt(value, 0); }

void CleanName(std::string& text) {
    // These thirteen and the zero byte tested below are the 14. The length stays the same: "a/b:c"
    // becomes "a_b_c".
    static constexpr char kForbidden[] = "/\n\r\t\f?*\\<>|\":";
    for (char& c : text)
        if (c == '\0' || std::strchr(kForbidden, c) != nullptr) c = '_';
}

NameTypeIcon ReadNameTypeIcon(ByteView raw, std::uint32_t expectedSize, std::size_t nameSize, std::size_t typeSize) {
    NameTypeIcon result;
    // A list too short to hold its length differs from any expected size, so it ends here too.
    if (raw.u32(0) != expectedSize) return result;
    std::vector<std::uint8_t> converted;
    ConvertEaList(raw, converted, kEaBufferSize);
    for (const EaEntry& entry : PaddedEntries(converted)) {
        std::uint16_t type = entry.value.u16(0).value_or(0);
        if (entry.name == ".LONGNAME" && type == kEaAscii) {
            result.name = Text(LengthLedData(entry.value), nameSize - 1);
            CleanName(result.name);
        } else if (entry.name == ".TYPE" && type == kEaAscii) {
            result.type = Text(LengthLedData(entry.value), typeSize - 1);
        } else if (entry.name == ".TYPE" && type == kEaMultiValue) {
            std::optional<MultiValueLayout> layout = MultiValueLayoutOf(entry.value);
            std::optional<ByteView> first =
                layout ? entry.value.sub(layout->firstEntry, entry.value.size() - std::min(layout->firstEntry, entry.value.size()))
                       : std::nullopt;
            // Only the first of several types is shown, and its own value type is not checked.
            if (first) result.type = Text(LengthLedData(*first), typeSize - 1);
        } else if (entry.name == ".ICON" && type == kEaIcon) {
            ByteView image = LengthLedData(entry.value);
            result.iconImage.assign(image.data(), image.data() + image.size());
        }
    }
    return result;
}

}  // namespace nalo
