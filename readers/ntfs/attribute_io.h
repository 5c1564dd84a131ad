// Finding attributes (through attribute lists too) and reading their clusters: plain,
// sparse and compressed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "file_record.h"
#include "run_list.h"
#include "volume_records.h"

namespace ntfs {

using Name = std::span<const std::uint16_t>;
constexpr std::uint16_t kI30[] = {'$', 'I', '3', '0'};
constexpr std::uint16_t kAttributeCompressed = 0x0001;

// The attribute of `type` (and `name`, when given) covering `vcn` in the record or in the
// extension records its attribute list names. An attribute found in an extension record
// lives in the volume's listRecord until the next lookup through a list.
std::optional<Attribute> FindAttribute(VolumeContext* volume, const std::uint8_t* record, std::uint32_t type,
                                       std::optional<Name> name, std::uint64_t vcn, int depth = 0);

// Clusters [vcn, vcn + count) of an attribute into `buffer` (count clusters long).
std::uint32_t ReadAttributeClusters(VolumeContext* volume, const Attribute& attribute, std::uint64_t vcn,
                                    std::uint64_t count, std::uint8_t* buffer);

// The same through FindAttribute on a record: 13 when the attribute is missing.
std::uint32_t ReadVCN(VolumeContext* volume, const std::uint8_t* record, std::uint32_t type,
                      std::optional<Name> name, std::uint64_t vcn, std::uint64_t count, std::uint8_t* buffer);

// Clusters on the volume, by LCN.
std::uint32_t ReadLCN(VolumeContext* volume, std::uint64_t lcn, std::uint64_t count, std::uint8_t* buffer);

// Bytes of a whole attribute as ReadAttribute fills them: its value when resident,
// every cluster it has otherwise; nothing when that is more than `limit`.
std::optional<std::uint64_t> WholeAttributeBytes(const VolumeContext* volume, const Attribute& attribute,
                                                 std::uint64_t limit);
std::uint32_t ReadAttribute(VolumeContext* volume, const Attribute& attribute, std::uint8_t* buffer);

bool SameName(const Attribute& attribute, Name name);

// One entry of an attribute list: nothing when its fixed part or its length does not lie
// inside the list. `name` (UTF-16LE) is missing when it runs past the list.
struct ListEntry {
    std::uint32_t type = 0;
    std::uint16_t length = 0;
    std::uint8_t nameLength = 0;
    std::uint64_t startVcn = 0;
    std::uint64_t reference = 0;
    std::optional<platform::ByteView> name;
};
std::optional<ListEntry> DecodeListEntry(const platform::ByteView& list, std::size_t at);

}  // namespace ntfs
