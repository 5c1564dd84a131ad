/*
 * Lists a directory by walking the nodes of its index, enumerates the records in use, and turns a
 * record's attributes into a listing entry or inode information. ReadDir first copies the
 * directory's record into the volume state's fileRecord; the index helpers find the root, bitmap
 * and blocks through it, so that copy must come first. The volume state also keeps the last index
 * block and the place where the last listing stopped, which lets a listing in batches go on from
 * there.
 */
#include "ntfs/directory.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "attribute_io.h"
#include "date_time.h"
#include "diagnostics.h"
#include "file_record.h"
#include "index.h"
#include "memory.h"
#include "name_conversion.h"
#include "result_codes.h"
#include "semaphores.h"
#include "state.h"
#include "volume.h"

namespace ntfs {
namespace {

using platform::Diagnostic;

constexpr std::uint64_t kMaxIndexBitmapBytes = 1u << 20;
constexpr std::uint64_t kFirstUserRecord = 6;

std::optional<IndexRoot> RootOf(VolumeContext* volume, const std::uint8_t* record) {
    auto root = FindAttribute(volume, record, kAttributeIndexRoot, Name(kI30), 0);
    if (!root || root->nonResident) return std::nullopt;
    return DecodeIndexRoot(root->value);
}

// The entries of index block k of the directory in fileRecord, read into `block`.
std::optional<platform::ByteView> ReadIndexRecord(VolumeContext* volume, std::uint64_t k, std::uint8_t* block) {
    NtfsState& state = StateOf(volume);
    Diagnostic("ReadIndexRecord: FILE: 0x%x INDX: 0x%x\n", 0u, 0u);
    auto root = RootOf(volume, state.fileRecord);
    if (!root) {
        Diagnostic("IndexRoot not found  %x\n", 0u);
        return std::nullopt;
    }
    const std::uint64_t blockSize = root->indexBlockSize;
    const std::uint64_t clusterSize = volume->blockSize;
    // The size comes from disk, so it is checked before it sets the length of a read: a power of
    // two, at least one 512-byte fixup stride.
    if (blockSize < 512 || blockSize > state.bufferSize || (blockSize & (blockSize - 1)) != 0) return std::nullopt;
    // With 4096-byte blocks and 1024-byte clusters, block 3 starts at cluster 12 and takes 4
    // clusters. With 1024-byte blocks and 4096-byte clusters, block 5 lies in cluster 1, at byte
    // 1024 of it.
    std::uint64_t vcn = k * blockSize / clusterSize;
    Diagnostic("ReadIndexRecord: Index=%d vcn %lld\n", static_cast<int>(k), static_cast<long long>(vcn));
    // All entries of such a directory sit in the root, whatever k is. If it has no bitmap,
    // IndexBitmap makes one up with just bit 0 set, so ReadDir asks for them once.
    if (root->flags == 0) {
        Diagnostic("Short DIR\n");
        return root->entries();
    }
    std::uint64_t clusters = std::max<std::uint64_t>(blockSize / clusterSize, 1);
    if (ReadVCN(volume, state.fileRecord, kAttributeIndexAllocation, Name(kI30), vcn, clusters, block) != NO_ERROR)
        return std::nullopt;
    std::uint8_t* indx = block;
    if (blockSize < clusterSize) indx += (k % (clusterSize / blockSize)) * blockSize;
    if (!HasSignature(platform::ByteView(indx, 4), "INDX")) {
        Diagnostic("ReadIndexRecord: Not Index Block %x INDX:%x type:%x\n", 0u, 0x58444E49u, 0u);
        return std::nullopt;
    }
    // Until the fixups are applied, the last two bytes of each 512 hold a sequence number instead
    // of index data, so entries cannot be decoded earlier.
    if (ApplyFixups(std::span<std::uint8_t>(indx, blockSize)) != 0) {
        Diagnostic("FixUp error\n");
        return std::nullopt;
    }
    return IndexBlockEntries(platform::ByteView(indx, blockSize));
}

// Index block k of `directory` (in fileRecord), from the volume's indexBlock when the
// last call read it there: a volume opened read-only does not change, and only a block
// that was read and fixed up is held.
std::optional<platform::ByteView> HeldOrReadIndexRecord(VolumeContext* volume, std::uint32_t directory,
                                                        std::uint64_t k) {
    NtfsState& state = StateOf(volume);
    HeldIndexBlock& held = state.heldIndexBlock;
    if (held.directory == directory && held.block == k)
        return platform::ByteView(state.indexBlock + held.entriesAt, held.entriesLength);
    // The read overwrites indexBlock, so its description is dropped first; a failed read then
    // leaves nothing held that could match bytes already gone.
    held = {};
    auto node = ReadIndexRecord(volume, k, state.indexBlock);
    const std::uint8_t* start = state.indexBlock;
    if (node && node->data() >= start && node->data() + node->size() <= start + state.bufferSize)
        held = {directory, k, static_cast<std::uint32_t>(node->data() - start), static_cast<std::uint32_t>(node->size())};
    return node;
}

// The root's own entries in a directory that also has index blocks. A root with no flags gives
// nothing, because ReadIndexRecord has handed out its entries already and they would be listed
// twice.
std::optional<platform::ByteView> ReadInternalRecord(VolumeContext* volume) {
    Diagnostic("ReadInternalRecord\n");
    auto root = RootOf(volume, StateOf(volume).fileRecord);
    if (!root || root->flags == 0) return std::nullopt;
    Diagnostic("ReadInternalRecord: Flag:%x Length: %d\n", root->flags, static_cast<int>(root->indexLength));
    if (root->entriesOffset == 0 || root->indexLength == 0) return std::nullopt;
    return root->entries();
}

// The index bitmap of the directory in fileRecord: bit k set = block k in use; nothing
// when it cannot be read.
std::optional<std::vector<std::uint8_t>> IndexBitmap(VolumeContext* volume) {
    auto bitmap = FindAttribute(volume, StateOf(volume).fileRecord, kAttributeBitmap, Name(kI30), 0);
    if (!bitmap) return std::vector<std::uint8_t>{1};
    std::uint64_t size = bitmap->nonResident ? bitmap->allocatedSize : bitmap->value.size();
    auto held = WholeAttributeBytes(volume, *bitmap, kMaxIndexBitmapBytes);
    if (!held || size > kMaxIndexBitmapBytes) return std::nullopt;
    // ReadAttribute is given no buffer size, so the buffer takes the larger of the two sizes. It
    // is cut to `size` afterwards, which sets how many blocks ReadDir considers.
    std::vector<std::uint8_t> bytes(std::max(*held, size) + 1, 0);
    if (ReadAttribute(volume, *bitmap, bytes.data()) != NO_ERROR) return std::nullopt;
    bytes.resize(size);
    return bytes;
}

// A record without an index root lists nothing: a file, or a directory whose root is
// gone, which has lost its entries.
std::uint32_t WithoutIndexRoot(VolumeContext* volume, const std::uint8_t* record) {
    auto header = DecodeFileRecordHeader(platform::ByteView(record, StateOf(volume).mftRecordSize));
    return header && (header->flags & kRecordIsDirectory) != 0 ? JTE_DIRECTORY_INCOMPLETE : NO_ERROR;
}

// The progress of one ReadDir call across nodes. `eligible` numbers the entries that pass the
// filters over the whole directory and is compared with `start`; `goneOver` also counts the
// filtered ones, within one node, so a later call can return to the exact place.
struct Listing {
    VolumeContext* volume;
    FileEntry* entries;
    std::uint32_t capacity;
    std::uint32_t start;
    std::uint8_t* recordBuffer;
    std::uint32_t filled = 0;
    std::uint32_t eligible = 0;  // entries listed or skipped so far
    std::uint64_t goneOver = 0;  // entries of the current node behind the walk
    bool lost = false;           // an entry's own record could not be read, or a node was cut

    bool full() const { return filled >= capacity; }

    // The node's entries from its entry `from` on (those before it were gone over by the
    // call that stopped there).
    void node(const platform::ByteView& bytes, std::uint64_t from) {
        IndexEntryWalk walk(bytes);
        goneOver = 0;
        while (auto entry = walk.next()) {
            // Fullness is tested before goneOver moves, so an entry that found no room is not
            // counted. If the batch fills at the node's twelfth entry, goneOver is 12 and the next
            // call begins with the thirteenth.
            if (entry->last() || full()) return;
            if (goneOver++ < from) continue;
            // A DOS name is a second entry for a file whose long name is indexed too. Entries
            // dropped here do not advance `eligible`, so `start` counts only what a caller can
            // get.
            if (!entry->key || entry->key->nameSpace == kDosNamespace || entry->record < kFirstUserRecord) continue;
            if (eligible++ < start) continue;
            add(*entry);
        }
        lost = true;  // every node ends with its last-entry marker: this one was cut short
    }

    void add(const IndexEntry& entry) {
        FileEntry& out = entries[filled++];
        std::memset(&out, 0, sizeof out);
        out.inode = static_cast<std::uint32_t>(entry.record);
        out.size = entry.key->dataSize;
        ConvertUtf16(entry.key->name, out.name);
        Diagnostic("Name: %s file:%x dir:%x attr:%x == ", out.name, out.inode, 0u, 0u);
        if (ReadFileRecord(volume, entry.record, recordBuffer) == NO_ERROR) {
            FillFromRecord(volume, recordBuffer, out, false);
            Diagnostic(" %x", out.attributes);
        } else {
            lost = true;
        }
        Diagnostic("\n");
    }
};

}  // namespace

void ConvertUtf16(std::span<const std::uint8_t> name, char* out) {
    // ConvertName gets no length, so an extra zero unit ends the name. An odd last byte is
    // dropped: 5 bytes make two units and the zero.
    std::vector<std::uint16_t> units(name.size() / 2 + 1, 0);
    for (std::size_t i = 0; i + 1 < name.size(); i += 2)
        units[i / 2] = static_cast<std::uint16_t>(name[i] | name[i + 1] << 8);
    readers::ConvertName(units.data(), out);
}

// The caller clears the entry and sets the size from the file name beforehand. That size stays for
// a file without unnamed data, while a directory without it gets 0. With dosAttributes false, the
// directory flag is the one attribute that can be set.
void FillFromRecord(VolumeContext* volume, const std::uint8_t* record, FileEntry& entry, bool dosAttributes) {
    auto header = DecodeFileRecordHeader(platform::ByteView(record, StateOf(volume).mftRecordSize));
    bool directory = header && (header->flags & kRecordIsDirectory) != 0;
    auto information = FindAttribute(volume, record, kAttributeStandardInformation, std::nullopt, 0);
    if (information) {
        if (auto si = DecodeStandardInformation(information->value)) {
            auto put = [](std::uint64_t time, std::uint16_t& date, std::uint16_t& clock) {
                readers::PackedDateTime packed = readers::PackDateTime(UnixSeconds(time));
                date = packed.date;
                clock = packed.time;
            };
            put(si->created, entry.creationDate, entry.creationTime);
            put(si->accessed, entry.accessDate, entry.accessTime);
            put(si->modified, entry.writeDate, entry.writeTime);
            put(si->created, entry.birthDate, entry.birthTime);
            entry.attributes = dosAttributes ? (si->attributes & 0x3F) : 0;
        }
        if (directory) entry.attributes |= FILE_ATTR_DIRECTORY;
    } else if (dosAttributes && directory) {
        entry.attributes |= FILE_ATTR_DIRECTORY;
    }
    // The sizes in file names go stale; the data attribute has the real one.
    if (auto data = FindAttribute(volume, record, kAttributeData, std::nullopt, 0))
        entry.size = data->size();
    else if (directory)
        entry.size = 0;
}

namespace {

constexpr std::uint32_t kDosReadOnly = 0x01;

// NTFS counts 100-nanosecond units from 1601. 116444736012345678 is 11644473601 seconds and
// 2345678 units, which gives 1 second and 234567800 nanoseconds. Times before 1970 give negative
// seconds with nanoseconds still counting forwards.
InodeTime InodeTimeOf(std::uint64_t ntfsTime) {
    constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
    constexpr std::uint64_t kUnitsPerSecond = 10000000;
    const auto seconds = static_cast<std::int64_t>(ntfsTime / kUnitsPerSecond) - kSecondsFrom1601To1970;
    return InodeTime{seconds, static_cast<std::uint32_t>(ntfsTime % kUnitsPerSecond) * 100u, 0};
}

// As Linux shows an NTFS file: every right, but no writing when it is read-only.
std::uint32_t DerivedMode(bool directory, std::uint32_t dosAttributes) {
    // A directory gives 040777, a file 0100777 and a read-only file 0100555.
    std::uint32_t mode = (directory ? 0040000u : 0100000u) | 0777u;
    if ((dosAttributes & kDosReadOnly) != 0) mode &= ~0222u;
    return mode;
}

}  // namespace

// `kept` tells which fields were filled: links and mode once the header decodes, times only if the
// standard information does too. Without a header, info is left untouched; without standard
// information, the mode comes out writable.
void FillInodeInfo(VolumeContext* volume, const std::uint8_t* record, InodeInfo& info) {
    auto header = DecodeFileRecordHeader(platform::ByteView(record, StateOf(volume).mftRecordSize));
    if (!header) return;
    const bool directory = (header->flags & kRecordIsDirectory) != 0;
    info.linkCount = header->linkCount;
    info.kept = INODE_INFO_LINKS | INODE_INFO_MODE_DERIVED;
    std::uint32_t dosAttributes = 0;
    auto information = FindAttribute(volume, record, kAttributeStandardInformation, std::nullopt, 0);
    if (information) {
        if (auto si = DecodeStandardInformation(information->value)) {
            info.access = InodeTimeOf(si->accessed);
            info.modification = InodeTimeOf(si->modified);
            info.change = InodeTimeOf(si->changed);
            info.creation = InodeTimeOf(si->created);
            info.kept |= INODE_INFO_TIMES | INODE_INFO_CREATION;
            dosAttributes = si->attributes;
        }
    }
    info.mode = DerivedMode(directory, dosAttributes);
}

// *count is the room in `entries` on the way in and the number filled on the way out.
// JTE_DIRECTORY_INCOMPLETE can come with entries. The next batch is asked for with start plus the
// returned count.
std::uint32_t ReadDir(VolumeContext* volume, FileEntry* entries, std::uint32_t directory, std::uint32_t* count,
                      std::uint32_t start) {
    if (count == nullptr) return ERROR_INVALID_PARAMETER;
    const std::uint32_t capacity = *count;
    Diagnostic("========= StartInode %d need %d From:%d ===========\n", static_cast<int>(directory),
               static_cast<int>(capacity), static_cast<int>(start));
    *count = 0;
    // 2 and 5 are exchanged, so a caller's 2 means the root and record 2 is reached as 5.
    if (directory == 2) directory = kRootDirectoryRecord;
    else if (directory == kRootDirectoryRecord) directory = 2;
    NtfsState& state = StateOf(volume);
    platform::Block record(state.bufferSize);
    if (!record.ok()) return JTE_JFS_ERROR;
    if (ReadFileRecord(volume, directory, record.data()) != NO_ERROR) return JTE_INODE_NOT_FOUND;
    // `record` is reused for the record of each entry listed, so the index helpers need their own
    // copy of the directory's.
    std::memcpy(state.fileRecord, record.data(), state.mftRecordSize);
    if (!RootOf(volume, record.data())) return WithoutIndexRoot(volume, record.data());

    std::optional<std::vector<std::uint8_t>> held = IndexBitmap(volume);
    if (!held) return JTE_DIRECTORY_INCOMPLETE;
    std::vector<std::uint8_t>& bitmap = *held;
    if (!bitmap.empty() && (bitmap.back() & 0x80) != 0) bitmap.push_back(0);
    Diagnostic("BitmapSize %d\n", static_cast<int>(bitmap.size()));
    // Below `blocks`, k is an index block; k equal to `blocks` stands for the root's entries. One
    // bitmap byte gives blocks 0 to 7 and the root as 8.
    const std::uint64_t blocks = bitmap.size() * 8;
    Listing listing{volume, entries, capacity, start, record.data()};
    // A listing in batches asks for the entry after the last one it got: it goes on
    // where the call before stopped, so that listing a directory costs its length, not
    // its length squared. Any other start walks from the first block.
    std::uint64_t k = 0;
    std::uint64_t from = 0;
    const ListingPosition last = state.listing;
    // The saved position counts only for the same directory and exactly the entry after the last
    // one passed; the entries before it are not walked again.
    if (last.directory == directory && last.passed == start) {
        k = last.block;
        from = last.entry;
        listing.eligible = start;
    }
    // If the loop body does not run, as with a capacity of 0, the position saved below must still
    // carry this value.
    listing.goneOver = from;
    bool recordLost = false;
    for (; k <= blocks && !listing.full(); ++k, from = 0) {
        listing.goneOver = from;
        std::optional<platform::ByteView> node;
        if (k < blocks) {
            if (((bitmap[k / 8] >> (k % 8)) & 1) == 0) continue;
            node = HeldOrReadIndexRecord(volume, directory, k);
            if (!node) {
                Diagnostic("Error read record\n");
                // Entries listed before the failure are still returned. k stays on this block, so
                // a call that continues from here tries it again.
                recordLost = true;
                break;
            }
        } else {
            node = ReadInternalRecord(volume);
            if (!node) break;
        }
        listing.node(*node, from);
        // Leaving before ++k keeps the saved position on the node that filled the batch, which may
        // have entries left.
        if (listing.full()) break;
    }
    state.listing = ListingPosition{directory, listing.eligible, k, listing.goneOver};
    *count = listing.filled;
    Diagnostic("===== End Search =======\n");
    return recordLost || listing.lost ? JTE_DIRECTORY_INCOMPLETE : NO_ERROR;
}

// No position is kept between calls: when `entries` is full, a caller goes on with the last inode
// plus one as `first`.
std::uint32_t Find(VolumeContext* volume, FileEntry* entries, std::uint32_t first, std::uint32_t* count) {
    if (count == nullptr) return ERROR_INVALID_PARAMETER;
    const std::uint32_t capacity = *count;
    *count = 0;
    platform::Block record(StateOf(volume).bufferSize);
    if (!record.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    const std::uint64_t end = RecordsInBitmap(volume);
    for (std::uint64_t n = NextRecordInUse(volume, first); n < end && *count < capacity;
         n = NextRecordInUse(volume, n + 1)) {
        if (platform::CancelRequested(volume->scanCancel)) return JTE_CANCELLED;
        // An unreadable record takes no entry and is only reported to the diagnostics; the result
        // stays NO_ERROR.
        if (ReadFileRecord(volume, n, record.data()) != NO_ERROR) {
            platform::ErrorDiagnostic("Error read MFT %d\r", static_cast<int>(n));
            continue;
        }
        FileEntry& entry = entries[(*count)++];
        std::memset(&entry, 0, sizeof entry);
        entry.inode = static_cast<std::uint32_t>(n);
        // A record without a file name that decodes is still listed, with the name left empty by
        // the clearing above.
        if (auto name = FindAttribute(volume, record.data(), kAttributeFileName, std::nullopt, 0)) {
            if (auto key = DecodeFileName(name->value)) {
                ConvertUtf16(key->name, entry.name);
                entry.size = key->dataSize;
            }
        }
        FillFromRecord(volume, record.data(), entry, true);
    }
    return NO_ERROR;
}

}  // namespace ntfs
