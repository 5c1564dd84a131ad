// One walk over the partition tables of a disk: the four entries of the master boot
// record, the chain of extended boot records (bounded by a set of the tables read and a
// cap on their number), or, behind a protective MBR, the GPT header and its entries.
// The walk reads sectors only through its caller and judges no partition: each caller
// says which MBR types lead to further tables and which partitions it wants.
#pragma once

#include <cstdint>
#include <functional>

namespace partitions {

constexpr std::uint32_t kSectorSize = 512;
constexpr int kMaxTables = 128;  // partition tables per disk, far beyond real chains
constexpr std::uint32_t kMaxGptEntries = 1024;
constexpr std::uint8_t kProtectiveGpt = 0xEE;

// Reads one 512-byte sector by absolute number into `into`: 0, or the read's code.
using SectorReader = std::function<std::uint32_t(std::uint64_t sector, std::uint8_t* into)>;

// One 16-byte entry of a table at byte 446: boot indicator, type, first sector, length.
struct TableEntry {
    std::uint8_t boot = 0;
    std::uint8_t type = 0;
    std::uint32_t firstSector = 0;  // relative to the table that holds it
    std::uint32_t sectors = 0;
};

// The MBR types whose entry leads to a further table: DOS's two extended types and
// Linux's own, for every program of the suite alike.
bool IsExtendedType(std::uint8_t type);
TableEntry EntryOf(const std::uint8_t* table, int slot);

struct MbrRules {
    bool (*extended)(std::uint8_t type);  // types whose entry leads to the next table
    bool emptyEndsTable;                  // an entry of type 0 ends its table
};

struct Partition {
    bool gpt = false;
    std::uint32_t index = 0;  // MBR: partition entries before it on the disk; GPT: entry number from 1
    std::uint8_t type = 0;    // MBR type; 0 on a GPT disk
    std::uint64_t start = 0;  // absolute first sector
    std::uint64_t sectors = 0;
    int slot = 0;             // MBR: the entry's place in its table, 0 to 3
    // MBR: where the chain stood when the entry was read.
    std::uint64_t tableSector = 0;
    std::uint64_t extendedBase = 0;  // first sector of the first extended partition
    std::uint64_t link = 0;          // the next table, counted from the extended base
};

class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    // Every entry of every MBR table read (the protective one of a GPT disk included).
    virtual void entry(const TableEntry&) {}
    // Each entry that is neither empty nor extended, and each used GPT entry; true ends
    // the walk.
    virtual bool partition(const Partition& partition) = 0;
    // After each MBR table: the sector the chain names next (extended base + link).
    virtual void tableEnd(std::uint64_t) {}
};

enum class WalkEnd {
    Done,
    Stopped,                // the visitor asked to stop
    FirstSectorUnreadable,  // `code` from the reader
    ChainUnreadable,        // an extended boot record could not be read
    ChainLoops,             // the chain named a table already read
    TableLimit,
    GptUnreadable,  // the GPT entries could not be read (no valid header is Done)
};

struct WalkResult {
    WalkEnd end = WalkEnd::Done;
    std::uint32_t code = 0;
};

// `diskSectors` places the GPT's backup header.
WalkResult WalkPartitions(const SectorReader& read, std::uint64_t diskSectors, const MbrRules& rules,
                          WalkVisitor& visitor);

}  // namespace partitions
