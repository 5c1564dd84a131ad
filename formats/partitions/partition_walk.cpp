/*
 * Walks a disk's partition tables from sector 0 and hands what it finds to the visitor, along one
 * of two routes. A protective entry in the first table sends the walk to the GPT entries;
 * otherwise it reports that table and follows the chain of extended tables one at a time. It ends
 * when the visitor asks to stop, a read fails, the chain loops or reaches its cap, or nothing is
 * left. What was reported before then stays with the visitor.
 */
#include "partition_walk.h"

#include <cstring>
#include <set>

#include "little_endian.h"

namespace partitions {
namespace {

constexpr std::size_t kTableAt = 446;

struct GptHeader {
    std::uint64_t entriesLba = 0;
    std::uint32_t entries = 0;
    std::uint32_t entrySize = 0;
};

// The GPT header at `lba`, checked: the entry array's place and shape.
bool ReadGptHeader(const SectorReader& read, std::uint64_t lba, GptHeader& header) {
    std::uint8_t sector[kSectorSize];
    if (read(lba, sector) != 0 || std::memcmp(sector, "EFI PART", 8) != 0) return false;
    header.entriesLba = platform::LoadLe<std::uint64_t>(sector + 72);
    header.entries = platform::LoadLe<std::uint32_t>(sector + 80);
    header.entrySize = platform::LoadLe<std::uint32_t>(sector + 84);
    // With these bounds the entry size can only be 128, 256 or 512, so WalkGpt can divide by it
    // and no entry straddles two sectors.
    return header.entrySize >= 128 && header.entrySize <= kSectorSize && kSectorSize % header.entrySize == 0 &&
           header.entries > 0 && header.entries <= kMaxGptEntries && header.entriesLba >= 2;
}

// The used entries of a GPT disk by entry number; the backup header when the primary is
// damaged.
WalkResult WalkGpt(const SectorReader& read, std::uint64_t diskSectors, WalkVisitor& visitor) {
    GptHeader header;
    // The backup is tried only after the primary fails, and the size test comes first because with
    // 0 sectors the subtraction would wrap.
    if (!ReadGptHeader(read, 1, header) && !(diskSectors >= 2 && ReadGptHeader(read, diskSectors - 1, header)))
        return {};
    const std::uint32_t perSector = kSectorSize / header.entrySize;
    std::uint8_t sector[kSectorSize];
    for (std::uint32_t i = 0; i < header.entries; ++i) {
        // With 128-byte entries a sector holds 4, so i = 5 sits at byte 128 of the second sector,
        // read when i was 4.
        if (i % perSector == 0) {
            if (std::uint32_t code = read(header.entriesLba + i / perSector, sector))
                return {WalkEnd::GptUnreadable, code};
        }
        const std::uint8_t* entry = sector + (i % perSector) * header.entrySize;
        static const std::uint8_t unused[16] = {};
        if (std::memcmp(entry, unused, 16) == 0) continue;
        Partition partition;
        partition.gpt = true;
        partition.index = i + 1;
        partition.start = platform::LoadLe<std::uint64_t>(entry + 32);
        const std::uint64_t last = platform::LoadLe<std::uint64_t>(entry + 40);
        // The last sector is inclusive: 2048 to 4095 is 2048 sectors. An end before the start
        // gives 0 instead of a wrapped length.
        partition.sectors = last >= partition.start ? last - partition.start + 1 : 0;
        if (visitor.partition(partition)) return {WalkEnd::Stopped, 0};
    }
    return {};
}

}  // namespace

TableEntry EntryOf(const std::uint8_t* table, int slot) {
    const std::uint8_t* entry = table + kTableAt + 16 * slot;
    return TableEntry{entry[0], entry[4], platform::LoadLe<std::uint32_t>(entry + 8),
                      platform::LoadLe<std::uint32_t>(entry + 12)};
}

bool IsExtendedType(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

WalkResult WalkPartitions(const SectorReader& read, std::uint64_t diskSectors, const MbrRules& rules,
                          WalkVisitor& visitor) {
    std::uint8_t table[kSectorSize];
    if (std::uint32_t code = read(0, table)) return {WalkEnd::FirstSectorUnreadable, code};
    for (int slot = 0; slot < 4; ++slot) {
        if (EntryOf(table, slot).type != kProtectiveGpt) continue;
        for (int i = 0; i < 4; ++i)
            visitor.entry(EntryOf(table, i));
        return WalkGpt(read, diskSectors, visitor);
    }
    // The first extended entry met anchors the chain; each later table's extended entry
    // names the next table counted from that anchor. The partitions of a table count
    // from the table itself.
    std::uint64_t extendedBase = 0, link = 0, tableSector = 0;
    std::uint32_t index = 0;
    // Sector 0 is in the set from the start, so a link back to the first table ends as ChainLoops.
    std::set<std::uint64_t> tablesRead{0};
    for (int tables = 0; tables < kMaxTables; ++tables) {
        int extendedEntries = 0;
        for (int slot = 0; slot < 4; ++slot) {
            TableEntry entry = EntryOf(table, slot);
            visitor.entry(entry);
            if (entry.type == 0 && rules.emptyEndsTable) break;
            // A base of 0 means none is set yet. An extended entry at 1000 sets it, and the next
            // table is 1000; an extended entry of 500 there becomes the link, and the next table
            // is 1500. A partition at 63 in that one starts at 1563.
            if (rules.extended(entry.type)) {
                (extendedBase == 0 ? extendedBase : link) = entry.firstSector;
                ++extendedEntries;
                continue;
            }
            if (entry.type == 0) continue;
            Partition partition;
            partition.index = index++;
            partition.type = entry.type;
            partition.start = tableSector + entry.firstSector;
            partition.sectors = entry.sectors;
            partition.slot = slot;
            partition.tableSector = tableSector;
            partition.extendedBase = extendedBase;
            partition.link = link;
            if (visitor.partition(partition)) return {WalkEnd::Stopped, 0};
        }
        const std::uint64_t next = extendedBase + link;
        visitor.tableEnd(next);
        // Base and link keep their values from earlier tables, so without this test the last table
        // would name itself again and end as ChainLoops instead of Done.
        if (extendedEntries == 0) return {};
        if (!tablesRead.insert(next).second) return {WalkEnd::ChainLoops, 0};
        if (std::uint32_t code = read(next, table)) return {WalkEnd::ChainUnreadable, code};
        tableSector = next;
    }
    return {WalkEnd::TableLimit, 0};
}

}  // namespace partitions
