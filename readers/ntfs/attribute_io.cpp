/*
 * Finds an attribute of an NTFS file record and reads its clusters, whether they are resident,
 * plain, sparse or compressed. The search walks the record first; when the part that holds the
 * wanted VCN is not there, the attribute list names an extension record, which is read into the
 * volume state's one list record buffer and searched in turn. Reads then map VCNs to disk clusters
 * through the part's runs. An attribute found through the list has its bytes in that shared
 * buffer, so the next search through a list may overwrite them: what is needed later has to be
 * decoded or copied first.
 */
#include "attribute_io.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diagnostics.h"
#include "index.h"
#include "lznt1.h"
#include "memory.h"
#include "result_codes.h"
#include "state.h"
#include "volume.h"

namespace ntfs {
namespace {

using platform::Diagnostic;

constexpr std::uint64_t kMaxListBytes = 1 << 20;
// A compression unit is 16 clusters, and volumes with clusters over 4 KiB are never
// compressed: a larger unit is damage, whose every read would decode up to it.
constexpr std::uint64_t kMaxUnitBytes = 16 * 4096;

// Whether an entry past the list's size still reads as one the list held before it was
// cut short: a whole entry, 8-byte aligned, in the list's order (by type, then VCN).
bool PlausibleTailEntry(std::uint16_t length, std::uint32_t type, std::uint64_t startVcn, std::uint32_t lastType,
                        std::uint64_t lastVcn) {
    // The fixed fields of an entry take 26 bytes; with the multiple of 8 asked for as well, the
    // shortest length that passes is 32.
    constexpr std::uint16_t kMinEntryLength = 0x1A;
    if (length < kMinEntryLength || length % 8 != 0) return false;
    // The order is strict, so a repeat ends the tail: after type 0x80 at VCN 0, type 0x80 at VCN
    // 64 passes, while 0x80 at VCN 0 or type 0x30 does not.
    return type > lastType || (type == lastType && startVcn > lastVcn);
}

// `trusted` bytes of the list are its entries; past them (a deleted file's list that its
// writer cut short) entries are taken while they keep the list's form and order.
std::optional<std::uint64_t> FindAttributeInList(const platform::ByteView& list, std::uint32_t type,
                                                std::optional<Name> name, std::uint64_t vcn,
                                                std::size_t trusted) {
    Diagnostic("FindAttributeInList: look %x vcn %lld size:%d\n", type, static_cast<long long>(vcn),
               static_cast<int>(list.size()));
    // The last match that starts at or before vcn wins. With parts at VCN 0, 100 and 200 and vcn
    // 150, the candidate is first the part at 0, then the one at 100, and the entry at 200 ends
    // the search.
    std::optional<std::uint64_t> candidate;
    std::uint32_t lastType = 0;
    std::uint64_t lastVcn = 0;
    for (std::size_t at = 0; at < list.size();) {
        auto entry = DecodeListEntry(list, at);
        if (!entry) break;
        // The trusted entries are not tested, but they still set lastType and lastVcn, so the
        // first entry of the tail is measured against the last trusted one.
        if (at >= trusted && !PlausibleTailEntry(entry->length, entry->type, entry->startVcn, lastType, lastVcn)) break;
        lastType = entry->type;
        lastVcn = entry->startVcn;
        Diagnostic("FindAttributeInList: look %x att Lvcn: %lld \n", entry->type, static_cast<long long>(entry->startVcn));
        if (entry->type == type) {
            // Entries of the asked type are sorted by VCN; others never end the search.
            if (entry->startVcn > vcn) break;
            bool nameMatches = false;
            // Without a name asked for, an entry matches when it is unnamed. A name must agree in
            // length and in each UTF-16 unit, case included; an entry whose name lies outside the
            // list has no name here and does not match.
            if (!name) {
                nameMatches = entry->nameLength == 0;
            } else if (entry->name && entry->nameLength == name->size()) {
                nameMatches = true;
                for (std::size_t i = 0; i < name->size(); ++i)
                    if (*entry->name->u16(2 * i) != (*name)[i]) nameMatches = false;
            }
            // The low 48 bits of a file reference are the record number, the upper 16 its sequence
            // number, which is dropped and not compared: 0x0003000000000123 gives record 0x123.
            if (nameMatches) candidate = entry->reference & 0xFFFFFFFFFFFFull;
        }
        // DecodeListEntry refuses a length of 0, so each step moves forward and the loop ends.
        at += entry->length;
    }
    return candidate;
}

// A deleted record's non-resident list is read to the end of its clusters: its writer
// may have cut the list short while freeing the file, the entries past the cut unchanged.
std::optional<Attribute> SearchList(VolumeContext* volume, const Attribute& list, std::uint32_t type,
                                    std::optional<Name> name, std::uint64_t vcn, int depth, bool deletedBase) {
    NtfsState& state = StateOf(volume);
    std::optional<std::uint64_t> record;
    if (!list.nonResident) {
        Diagnostic("FindAttribute: resident ListAtt\n");
        record = FindAttributeInList(list.value, type, name, vcn, list.value.size());
    } else {
        // The whole list at once, so that entries crossing a cluster are found too.
        Diagnostic("FindAttribute: nonresident ListAtt\n");
        std::uint64_t clusters = list.highestVcn + 1;
        // With 4096-byte clusters the list may have at most 256 of them, highestVcn 255. This also
        // refuses a highestVcn of UINT64_MAX, for which `clusters` has wrapped to 0. The second
        // test keeps dataSize within the buffer, since the view below may be made that long.
        if (list.highestVcn >= kMaxListBytes / volume->blockSize || list.dataSize > clusters * volume->blockSize)
            return std::nullopt;
        platform::Block bytes(clusters * volume->blockSize);
        if (!bytes.ok() || ReadAttributeClusters(volume, list, 0, clusters, bytes.data()) != NO_ERROR)
            return std::nullopt;
        // For a deleted file with a dataSize of 0x60, the entries in the first 0x60 bytes are
        // taken as they are and those from there to the end of the clusters must pass
        // PlausibleTailEntry. For a file in use the view ends at dataSize, so the tail rule does
        // not come into play.
        const std::uint64_t readable = deletedBase ? clusters * volume->blockSize : list.dataSize;
        record = FindAttributeInList(platform::ByteView(bytes.data(), readable), type, name, vcn, list.dataSize);
    }
    // The list's own bytes may lie in listRecord, which this read overwrites; by now the record
    // number has been taken out of them, and the list is not looked at again.
    if (!record || ReadFileRecord(volume, *record, state.listRecord, depth + 1) != NO_ERROR) return std::nullopt;
    return FindAttribute(volume, state.listRecord, type, name, vcn, depth + 1);
}

// How the clusters of one compression unit lie: on disk first, then sparse.
struct UnitLayout {
    std::uint64_t onDisk = 0;
    std::uint64_t sparse = 0;
};

// Adds up the clusters of each kind, cutting runs at the unit's edges. For a unit of 16 at VCN 32,
// a disk run of VCN 30 to 39 counts for 8 and a sparse run from 40 on for the other 8. A VCN
// without a run gives nothing, so a result means the two sums make up the whole unit.
std::optional<UnitLayout> LayoutOf(const RunList& runs, std::uint64_t start, std::uint64_t clusters) {
    UnitLayout layout;
    for (std::uint64_t vcn = start; vcn < start + clusters;) {
        const Run* run = runs.find(vcn);
        if (run == nullptr) return std::nullopt;
        std::uint64_t take = std::min(run->vcn + run->length, start + clusters) - vcn;
        (run->sparse ? layout.sparse : layout.onDisk) += take;
        vcn += take;
    }
    return layout;
}

// Splits the request where runs end. With a run of 8 clusters at VCN 10 and LCN 500, a request for
// 10 clusters from VCN 14 reads 4 at LCN 504 and looks up VCN 18 for the rest. Sparse runs have no
// place on disk and become zeros. On an error the buffer keeps what earlier runs put there.
std::uint32_t ReadExternalAttribute(VolumeContext* volume, const RunList& runs, std::uint64_t vcn, std::uint64_t count,
                       std::uint8_t* buffer) {
    const std::uint64_t clusterSize = volume->blockSize;
    while (count > 0) {
        const Run* run = runs.find(vcn);
        if (run == nullptr) {
            Diagnostic("FindRun FALSE at vcn=%d\n", static_cast<int>(vcn));
            return kRunNotFound;
        }
        std::uint64_t k = std::min(count, run->vcn + run->length - vcn);
        if (run->sparse) {
            std::memset(buffer, 0, k * clusterSize);
        } else {
            Diagnostic("ReadExternalAttribute: lcn=%d\n", static_cast<int>(run->lcn + (vcn - run->vcn)));
            if (std::uint32_t code = ReadLCN(volume, run->lcn + (vcn - run->vcn), k, buffer)) return code;
        }
        vcn += k;
        count -= k;
        buffer += k * clusterSize;
    }
    return NO_ERROR;
}

// Expands the chunks of a compressed unit; the unit's clusters past its last chunk stay
// zero.
void DecodeCompressionUnit(std::span<const std::uint8_t> packed, std::span<std::uint8_t> unit) {
    std::memset(unit.data(), 0, unit.size());
    std::size_t in = 0;
    // A chunk takes as many packed bytes as it consumed, but its output place moves on by a full
    // chunk size however much it expanded to, so a short chunk does not shift the ones after it.
    // Two bytes must remain for the header to be read.
    for (std::size_t out = 0; out < unit.size() && in + 2 <= packed.size(); out += kChunkSize) {
        std::uint16_t header = static_cast<std::uint16_t>(packed[in] | packed[in + 1] << 8);
        // A header with no span is the end mark; a unit filled by its chunks needs none.
        if (ChunkSpan(header) == 0) {
            if (header != 0)
                Diagnostic("ntfs_uncompblock: len: %x instead of %d\n", header & 0xFFF, 4095);
            return;
        }
        ChunkResult chunk = ntfs_uncompblock(packed.subspan(in), unit.subspan(out));
        // An invalid chunk ends the decoding without a code to the caller: later chunks could not
        // be located, since their start depends on what this one consumed.
        if (!chunk.valid) return;
        in += chunk.consumed;
    }
}

std::uint32_t ReadCompressedAttribute(VolumeContext* volume, const Attribute& attribute, const RunList& runs,
                             std::uint64_t vcn, std::uint64_t count, std::uint8_t* buffer) {
    const std::uint64_t clusterSize = volume->blockSize;
    // Tested before the shift, which is undefined once the exponent reaches the width of the type.
    if (attribute.compressionUnit > 16) return kRunNotFound;
    const std::uint64_t unitClusters = std::uint64_t{1} << attribute.compressionUnit;
    const std::uint64_t unitBytes = unitClusters * clusterSize;
    // 16 clusters of 4096 bytes are exactly the 65536 allowed; with 8192-byte clusters the same
    // unit is refused before any buffer is allocated for it.
    if (unitBytes > kMaxUnitBytes) return kRunNotFound;
    Diagnostic("ReadCompressedAttribute buffer:%x bytes:%x\n", 0u, static_cast<unsigned>(count * clusterSize));
    platform::Block packed(unitBytes);
    platform::Block expanded(unitBytes);
    if (!packed.ok() || !expanded.ok()) {
        Diagnostic("ReadCompressedAttribute no memory\n");
        return 1;
    }
    while (count > 0) {
        // Chunks can be decoded only from the start of their unit, so each round works on one unit
        // and copies the part asked for. With units of 16, VCN 37 and count 20, the first round
        // has start 32, skip 5 and k 11, the second start 48, skip 0 and k 9.
        const std::uint64_t start = vcn / unitClusters * unitClusters;
        const std::uint64_t skip = vcn - start;
        const std::uint64_t k = std::min(count, unitClusters - skip);
        auto layout = LayoutOf(runs, start, unitClusters);
        if (!layout) {
            Diagnostic("FindBeginRun FALSE at vcn=%d\n", static_cast<int>(vcn));
            return kRunNotFound;
        }
        if (layout->sparse == 0) {
            // A unit stored plainly: only the clusters asked for are read.
            if (std::uint32_t code = ReadExternalAttribute(volume, runs, vcn, k, buffer)) return code;
        } else {
            // The buffer still holds the previous unit. Zeroing it makes the plain copy below
            // right for clusters past those on disk, and for a unit that is wholly sparse, which
            // reads nothing and comes out as zeros.
            std::memset(packed.data(), 0, unitBytes);
            // A unit whose clusters cannot be read is not decoded from what the buffer holds.
            if (layout->onDisk > 0)
                if (std::uint32_t code = ReadExternalAttribute(volume, runs, start, layout->onDisk, packed.data()))
                    return code;
            std::span<const std::uint8_t> held(packed.data(), layout->onDisk * clusterSize);
            // Three clusters of 512 bytes are less than one chunk and would give a count of 0,
            // hence the minimum of 1. A span of 0 means that the bytes do not read as chunks.
            std::size_t chunks = std::max<std::uint64_t>(1, layout->onDisk * clusterSize / kChunkSize);
            if (layout->onDisk > 0 && CompressedSpan(held, chunks) != 0) {
                DecodeCompressionUnit(held, std::span<std::uint8_t>(expanded.data(), unitBytes));
                std::memcpy(buffer, expanded.data() + skip * clusterSize, k * clusterSize);
            } else {
                // Not chunks: the clusters on disk are the data, the rest zeros.
                std::memcpy(buffer, packed.data() + skip * clusterSize, k * clusterSize);
            }
        }
        vcn += k;
        count -= k;
        buffer += k * clusterSize;
    }
    return NO_ERROR;
}

// An attribute with the flag but a unit exponent of 0 is read as plain runs; ReadAttributeClusters
// makes the same distinction.
bool IsCompressed(const Attribute& attribute) {
    return attribute.nonResident && (attribute.flags & kAttributeCompressed) != 0 && attribute.compressionUnit != 0;
}

// Every run of the parts that cover [first, end): a compression unit may begin in one
// extension record and end in the next. Parts are taken while each goes on where the
// last one stopped.
std::optional<RunList> RunsOfParts(VolumeContext* volume, const std::uint8_t* record, std::uint32_t type,
                                   std::optional<Name> name, std::uint64_t first, std::uint64_t end) {
    RunList runs;
    std::uint64_t vcn = first;
    while (vcn < end) {
        auto part = FindAttribute(volume, record, type, name, vcn);
        if (!part || !part->nonResident) break;
        // The first part may begin before the unit, a later one must begin exactly at vcn. For
        // clusters 96 to 111 and parts 0 to 99 and 100 to 199, the first passes as 0 is not above
        // 96, then vcn becomes 100 and the second fits.
        if (runs.runs.empty() ? part->lowestVcn > vcn : part->lowestVcn != vcn) break;
        // Decoded at once, because the next FindAttribute may load another extension record over
        // the bytes `part` refers to.
        RunList piece = DecodeRunList(*part);
        runs.runs.insert(runs.runs.end(), piece.runs.begin(), piece.runs.end());
        // Adding 1 to this value would wrap vcn to 0 and start the parts over again.
        if (part->highestVcn == UINT64_MAX) break;
        vcn = part->highestVcn + 1;
    }
    // Runs that stop short of `end` are still returned: a unit they do not cover then fails in
    // LayoutOf, while the units before it can be read.
    if (runs.runs.empty()) return std::nullopt;
    return runs;
}

// Clusters [vcn, vcn + count) of a compressed attribute, its units decoded from the
// runs of every part that holds some of their clusters.
std::uint32_t ReadCompressedParts(VolumeContext* volume, const std::uint8_t* record, std::uint32_t type,
                                  std::optional<Name> name, const Attribute& part, std::uint64_t vcn,
                                  std::uint64_t count, std::uint8_t* buffer) {
    if (part.compressionUnit > 16) return kRunNotFound;
    const Attribute attribute = part;  // the fields it needs; its bytes may be overwritten below
    const std::uint64_t unitClusters = std::uint64_t{1} << attribute.compressionUnit;
    const std::uint64_t first = vcn / unitClusters * unitClusters;
    // ReadVCN calls this only with clusters left to read, so count is at least 1. With units of
    // 16, VCN 37 and count 20, last is 56, and the runs are gathered for whole units, from first
    // 32 to end 64.
    const std::uint64_t last = vcn + count - 1;
    const std::uint64_t end = last / unitClusters * unitClusters + unitClusters;
    auto runs = RunsOfParts(volume, record, type, name, first, end);
    if (!runs) return kRunNotFound;
    Diagnostic("ReadVCN: Cunit %d CSize:%lld USize:%lld D:%lld A:%lld I:%lld\n", attribute.compressionUnit,
               static_cast<long long>(attribute.compressedSize), static_cast<long long>(attribute.dataSize),
               static_cast<long long>(attribute.dataSize), static_cast<long long>(attribute.allocatedSize),
               static_cast<long long>(attribute.initializedSize));
    return ReadCompressedAttribute(volume, attribute, *runs, vcn, count, buffer);
}

}  // namespace

// An entry is accepted when its fixed fields can be read and its whole length, which must not be
// 0, lies within the list. The name's offset counts from the entry's start and its length in
// UTF-16 units. A name that does not fit the list leaves the entry valid but without a name.
std::optional<ListEntry> DecodeListEntry(const platform::ByteView& list, std::size_t at) {
    auto type = list.u32(at);
    auto length = list.u16(at + 4);
    auto nameLength = list.u8(at + 6);
    auto nameOffset = list.u8(at + 7);
    auto startVcn = list.u64(at + 8);
    auto reference = list.u64(at + 16);
    if (!type || !length || *length == 0 || !nameLength || !nameOffset || !startVcn || !reference ||
        !list.contains(at, *length))
        return std::nullopt;
    ListEntry entry{*type, *length, *nameLength, *startVcn, *reference, std::nullopt};
    if (auto name = list.sub(at + *nameOffset, 2u * *nameLength)) entry.name = *name;
    return entry;
}

// Units are put together from two bytes, low one first, so the name in the record needs no
// alignment. The comparison is exact, without case folding, and an empty name matches an unnamed
// attribute.
bool SameName(const Attribute& attribute, Name name) {
    if (attribute.nameLength() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint16_t unit = static_cast<std::uint16_t>(attribute.nameBytes[2 * i] | attribute.nameBytes[2 * i + 1] << 8);
        if (unit != name[i]) return false;
    }
    return true;
}

// Without a name, the walk through the record takes the first attribute of the type whatever its
// name. A deleted record is searched like one in use; the difference lies in how far SearchList
// reads its list.
std::optional<Attribute> FindAttribute(VolumeContext* volume, const std::uint8_t* record, std::uint32_t type,
                                       std::optional<Name> name, std::uint64_t vcn, int depth) {
    if (record == nullptr) {
        Diagnostic("FindAttribute: null FILE pointer\r\n");
        return std::nullopt;
    }
    NtfsState& state = StateOf(volume);
    Diagnostic("FindAttribute: need %x name:%x vcn:%lld\n", type, name ? 1u : 0u, static_cast<long long>(vcn));
    platform::ByteView bytes(record, state.mftRecordSize);
    auto header = DecodeFileRecordHeader(bytes);
    if (!header) return std::nullopt;
    AttributeWalk walk(bytes, header->firstAttribute);
    std::optional<Attribute> list;
    while (auto attribute = walk.next()) {
        // A length is refused when it exceeds both the cluster and the record, not just one of
        // them.
        if (attribute->length > volume->blockSize && attribute->length > state.mftRecordSize) return std::nullopt;
        // Attributes lie in order of type and the list's is 0x20, so it has been met by the time
        // the walk breaks off at a part of a higher type.
        if (attribute->type == kAttributeList) list = attribute;
        if (attribute->type != type) continue;
        if (name && !SameName(*attribute, *name)) {
            Diagnostic("FindAttribute: UFO attr\r\n");
            continue;
        }
        // A resident value has no VCN range and is returned for any vcn; ReadAttributeClusters
        // gives zeros for the clusters past it.
        if (!attribute->nonResident) return attribute;
        if (vcn >= attribute->lowestVcn && vcn <= attribute->highestVcn) return attribute;
        break;  // the part holding vcn is elsewhere: only the list can tell where
    }
    if (!walk.endedCleanly() && walk.lastLength() == 0) Diagnostic("FindAttribute: null att len\r\n");
    // Extension records never point on to further lists; the bound keeps a damaged
    // volume from sending the search round in circles.
    if (!list || depth >= 2) return std::nullopt;
    return SearchList(volume, *list, type, name, vcn, depth, !header->inUse());
}

std::uint32_t ReadLCN(VolumeContext* volume, std::uint64_t lcn, std::uint64_t count, std::uint8_t* buffer) {
    const int shift = volume->l2BlockSize;
    std::uint64_t bytes = count << shift;
    Diagnostic("ReadLCN: %lld %d bytes\n", static_cast<long long>(lcn), static_cast<int>(bytes));
    // The byte offset must fit 64 bits and the length 32, as the sector read takes it. With
    // 4096-byte clusters, shift 12, one call can read at most 0xFFFFF clusters.
    if (shift < 0 || shift > 24 || lcn > (UINT64_MAX >> shift) || count > (UINT32_MAX >> shift)) {
        Diagnostic("ReadLCN: %lld Error read rc=%d\n", static_cast<long long>(lcn), 87);
        return ERROR_INVALID_PARAMETER;
    }
    std::uint32_t code = volume->readSectors(volume, lcn << shift, static_cast<std::uint32_t>(bytes), buffer, 0);
    if (code != NO_ERROR) Diagnostic("ReadLCN: %lld Error read rc=%d\n", static_cast<long long>(lcn), code);
    return code;
}

std::uint32_t ReadAttributeClusters(VolumeContext* volume, const Attribute& attribute, std::uint64_t vcn,
                                    std::uint64_t count, std::uint8_t* buffer) {
    const std::uint64_t clusterSize = volume->blockSize;
    if (!attribute.nonResident) {
        // A resident value is presented as if it began at VCN 0: one of 300 bytes read as a
        // 4096-byte cluster gives the value and 3796 zeros.
        std::memset(buffer, 0, count * clusterSize);
        if (vcn == 0) std::memcpy(buffer, attribute.value.data(), std::min<std::uint64_t>(attribute.value.size(), count * clusterSize));
        return NO_ERROR;
    }
    // The first two tests keep the subtraction from going below 0, and comparing count with what
    // is left avoids a sum that could overflow. In a part of VCN 100 to 199, 10 clusters can be
    // read from 190, and 11 are refused.
    if (vcn < attribute.lowestVcn || vcn > attribute.highestVcn || count > attribute.highestVcn - vcn + 1) {
        Diagnostic("FunRun: vcn out of range: LowVcn:%lld HighVcn:%lld Vcn:%lld\n",
                   static_cast<long long>(attribute.lowestVcn), static_cast<long long>(attribute.highestVcn),
                   static_cast<long long>(vcn));
        return kRunNotFound;
    }
    // These are the runs of this one part; a compressed unit that continues in another part fails
    // here, which is why ReadVCN gathers the runs of several parts for compressed attributes.
    RunList runs = DecodeRunList(attribute);
    if ((attribute.flags & kAttributeCompressed) != 0 && attribute.compressionUnit != 0) {
        Diagnostic("ReadVCN: Cunit %d CSize:%lld USize:%lld D:%lld A:%lld I:%lld\n", attribute.compressionUnit,
                   static_cast<long long>(attribute.compressedSize), static_cast<long long>(attribute.dataSize),
                   static_cast<long long>(attribute.dataSize), static_cast<long long>(attribute.allocatedSize),
                   static_cast<long long>(attribute.initializedSize));
        return ReadCompressedAttribute(volume, attribute, runs, vcn, count, buffer);
    }
    return ReadExternalAttribute(volume, runs, vcn, count, buffer);
}

std::uint32_t ReadVCN(VolumeContext* volume, const std::uint8_t* record, std::uint32_t type,
                      std::optional<Name> name, std::uint64_t vcn, std::uint64_t count, std::uint8_t* buffer) {
    // An attribute split over extension records is read part by part.
    while (count > 0) {
        auto attribute = FindAttribute(volume, record, type, name, vcn);
        if (!attribute) {
            Diagnostic("Attribute not found in attrlist\n");
            return kAttributeMissing;
        }
        // Ends the loop: the helper serves the whole remaining count, as cutting it at the part's
        // end could split a unit.
        if (IsCompressed(*attribute))
            return ReadCompressedParts(volume, record, type, name, *attribute, vcn, count, buffer);
        std::uint64_t here = count;
        // With parts 0 to 99 and 100 to 199, a request for 10 clusters from VCN 95 reads 5, then
        // searches again for VCN 100 and reads 5 more. A resident attribute serves the full count
        // in one round.
        if (attribute->nonResident && vcn <= attribute->highestVcn)
            here = std::min(count, attribute->highestVcn - vcn + 1);
        if (std::uint32_t code = ReadAttributeClusters(volume, *attribute, vcn, here, buffer)) return code;
        vcn += here;
        count -= here;
        buffer += here * volume->blockSize;
    }
    return NO_ERROR;
}

// The buffer size ReadAttribute needs: the value's size for a resident attribute, to which the
// limit is not applied, otherwise whole clusters rather than dataSize. With a limit of 1 MiB and
// 4096-byte clusters, highestVcn may be 255 at most, which gives exactly the limit. A part that
// does not begin at VCN 0 is not the whole attribute and gives nothing.
std::optional<std::uint64_t> WholeAttributeBytes(const VolumeContext* volume, const Attribute& attribute,
                                                 std::uint64_t limit) {
    if (!attribute.nonResident) return attribute.value.size();
    if (attribute.lowestVcn != 0 || attribute.highestVcn >= limit / volume->blockSize) return std::nullopt;
    return (attribute.highestVcn + 1) * volume->blockSize;
}

// The buffer must hold what WholeAttributeBytes returns, since no size is passed to check against.
// A non-resident part that begins past VCN 0 is refused by the range test of
// ReadAttributeClusters.
std::uint32_t ReadAttribute(VolumeContext* volume, const Attribute& attribute, std::uint8_t* buffer) {
    if (!attribute.nonResident) {
        std::memcpy(buffer, attribute.value.data(), attribute.value.size());
        return NO_ERROR;
    }
    if ((attribute.flags & kAttributeCompressed) != 0)
        Diagnostic("ReadAttribute: Cunit %d CSize:%lld Usize:%lld\n", attribute.compressionUnit,
                   static_cast<long long>(attribute.compressedSize), static_cast<long long>(attribute.dataSize));
    return ReadAttributeClusters(volume, attribute, 0, attribute.highestVcn + 1, buffer);
}

}  // namespace ntfs
