// Extended-attribute lists: the stored form JFSReadEA returns, the padded form the
// application walks, typed values, and the name, type and icon a scan takes from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "little_endian.h"

namespace nalo {

// Value types of the published attribute format.
enum EaValueType : std::uint16_t {
    kEaAscii = 0xFFFD,
    kEaBinary = 0xFFFE,
    kEaBitmap = 0xFFFB,
    kEaMetafile = 0xFFFA,
    kEaIcon = 0xFFF9,
    kEaAsn1 = 0xFFDD,
    kEaMultiValue = 0xFFDF,
};

constexpr std::uint16_t kEaUnknownSize = 0xFFFF;
constexpr std::size_t kEaBufferSize = 131072;

// The stored list (32-bit total length, then flags, name length, value length, name
// and a zero, value) into the padded list (each entry led by its offset to the next,
// padded to 4 bytes, 0 in the last). Entries are taken while the result stays within
// capacity; false when one did not fit. When sourceOffset names the start of an entry,
// translatedOffset receives that entry's offset in the result.
bool ConvertEaList(platform::ByteView source, std::vector<std::uint8_t>& destination, std::size_t capacity,
                   std::optional<std::size_t> sourceOffset = std::nullopt,
                   std::size_t* translatedOffset = nullptr);

// One entry of a padded list.
struct EaEntry {
    std::uint8_t flags = 0;
    std::string name;
    platform::ByteView value;
};

// The entries of a padded list from the first, until an empty name or the last one.
std::vector<EaEntry> PaddedEntries(const std::vector<std::uint8_t>& list);

// Size of a typed value, or kEaUnknownSize when its type is not handled or it does not
// fit in the view.
std::uint16_t EaValueSize(platform::ByteView value);
// The data of a value of the form type, 16-bit length, data, cut to the view.
platform::ByteView LengthLedData(platform::ByteView value);
std::uint16_t MultiValueSize(platform::ByteView value);

// Where a multi-valued value keeps its entry count and first entry (with or without the
// code page word).
struct MultiValueLayout {
    std::uint16_t count = 0;
    std::size_t firstEntry = 0;
};
std::optional<MultiValueLayout> MultiValueLayoutOf(platform::ByteView value);

// Replaces each of the 14 characters that cannot stand in a file name by '_'.
void CleanName(std::string& text);

struct NameTypeIcon {
    std::string name;                     // from ".LONGNAME", at most nameSize - 1 bytes
    std::string type;                     // from ".TYPE", at most typeSize - 1 bytes
    std::vector<std::uint8_t> iconImage;  // the icon file image of ".ICON"
};

// Takes nothing unless the list's total length equals expectedSize; later attributes
// of the same name replace earlier ones.
NameTypeIcon ReadNameTypeIcon(platform::ByteView raw, std::uint32_t expectedSize, std::size_t nameSize = 260,
                              std::size_t typeSize = 100);

}  // namespace nalo
