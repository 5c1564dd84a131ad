#include "volume.h"

#include <algorithm>
#include <cstring>

#include "attribute_io.h"
#include "boot_sector.h"
#include "diagnostics.h"
#include "file_record.h"
#include "index.h"
#include "live_clusters.h"
#include "memory.h"
#include "record_cache.h"
#include "short_volume.h"
#include "result_codes.h"
#include "state.h"

namespace ntfs {
namespace {

using platform::Diagnostic;

constexpr std::uint32_t kBadGeometry = ERROR_NOT_DOS_DISK;
constexpr std::uint64_t kMaxBitmapBytes = 1u << 28;
constexpr int kMaxMftParts = 4096;
// The MFT is read this much at a time where its clusters are not larger: the records of
// a folder's files mostly lie side by side, and one read of 16 costs about what one of
// one does.
constexpr std::uint32_t kReadAheadBytes = 16 * 1024;

// Cluster and record sizes this reader can hold in its buffers.
bool UsableGeometry(const BootSector& boot) {
    // Sizes start at 512 bytes, and end at 2 MiB for clusters, 4096 bytes for file records and
    // 65536 for index records. The logarithms matter later: they serve as shift counts for
    // positions.
    std::uint64_t cluster = boot.clusterSize();
    std::uint64_t record = boot.recordSize();
    std::uint64_t index = boot.indexRecordSize();
    return Log2Exact(boot.bytesPerSector) >= 9 && Log2Exact(cluster) >= 9 && cluster <= (1u << 21) &&
           Log2Exact(record) >= 9 && record <= 4096 && Log2Exact(index) >= 9 && index <= 65536;
}

std::uint32_t LoadBitmap(VolumeContext* volume, NtfsState& state) {
    auto bitmap = FindAttribute(volume, state.mftRecord, kAttributeBitmap, std::nullopt, 0);
    std::uint64_t size = bitmap ? bitmap->size() : 0;
    if (size == 0 || size > kMaxBitmapBytes) return 1;
    auto bytes = WholeAttributeBytes(volume, *bitmap, kMaxBitmapBytes);
    if (!bytes) return 1;
    // The buffer takes the larger of the two byte counts, while mftBitmapBytes keeps the smaller,
    // so lookups stay within both.
    state.mftBitmap = static_cast<std::uint8_t*>(platform::AllocBlock(std::max<std::uint64_t>(*bytes, size)));
    if (state.mftBitmap == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    std::uint32_t code = ReadAttribute(volume, *bitmap, state.mftBitmap);
    state.mftBitmapBytes = std::min(size, *bytes);
    Diagnostic("Bitmap - %d MFT rc:%d\n", static_cast<int>(size * 8), static_cast<int>(code));
    return NO_ERROR;
}

// The boot sector's count leaves out the backup boot sector that follows the volume.
std::uint64_t VolumeBytes(const BootSector& boot) {
    if (boot.totalSectors > UINT64_MAX / boot.bytesPerSector) return UINT64_MAX;
    return boot.totalSectors * boot.bytesPerSector;
}

}  // namespace

std::uint32_t LoadMFT(VolumeContext* volume) {
    NtfsState& state = StateOf(volume);
    std::uint8_t sector[512];
    if (std::uint32_t code = volume->readSectors(volume, 0, sizeof sector, sector, 0)) {
        Diagnostic("Error Read Boot Sector rc=%d\n", code);
        return code;
    }
    auto boot = DecodeBootSector(platform::ByteView(sector, sizeof sector));
    if (!boot || !UsableGeometry(*boot)) return kBadGeometry;
    readers::NoteVolumeExtent(volume, VolumeBytes(*boot));
    volume->blockSize = static_cast<std::uint32_t>(boot->clusterSize());
    volume->l2BlockSize = Log2Exact(boot->clusterSize());
    state.listing = {};
    state.heldIndexBlock = {};
    state.indexClustersRaw = boot->indexClustersRaw;
    state.mftRecordSize = static_cast<std::uint32_t>(boot->recordSize());
    state.indexRecordSize = static_cast<std::uint32_t>(boot->indexRecordSize());
    state.l2MftRecordSize = static_cast<std::uint32_t>(Log2Exact(state.mftRecordSize));
    state.indexBlockSize = state.indexRecordSize;
    state.bufferSize = std::max({volume->blockSize, state.mftRecordSize, state.indexRecordSize, 4096u});

    state.fileRecord = static_cast<std::uint8_t*>(platform::AllocBlock(state.bufferSize));
    state.mftRecord = static_cast<std::uint8_t*>(platform::AllocBlock(state.bufferSize));
    state.listRecord = static_cast<std::uint8_t*>(platform::AllocBlock(state.bufferSize));
    state.queryRecord = static_cast<std::uint8_t*>(platform::AllocBlock(state.bufferSize));
    state.indexBlock = static_cast<std::uint8_t*>(platform::AllocBlock(state.bufferSize));
    if (!state.fileRecord || !state.mftRecord || !state.listRecord || !state.queryRecord || !state.indexBlock) {
        Diagnostic("LoadMFT Alloc %d bytes error %d\n", static_cast<int>(state.bufferSize), 8);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (boot->mftCluster > (UINT64_MAX >> volume->l2BlockSize)) return kBadGeometry;
    std::uint32_t readLength = std::max(state.mftRecordSize, volume->blockSize);
    if (std::uint32_t code = volume->readSectors(volume, boot->mftCluster << volume->l2BlockSize, readLength,
                                                 state.fileRecord, 0)) {
        Diagnostic("Error Read $MFT rc=%d\n", code);
        return code;
    }
    if (!HasSignature(platform::ByteView(state.fileRecord, 4), "FILE")) {
        std::uint32_t first;
        std::memcpy(&first, state.fileRecord, 4);
        Diagnostic("Illegal $MFT file:0x%x\n", first);
        return 1;
    }
    ApplyFixups(std::span<std::uint8_t>(state.fileRecord, state.mftRecordSize));
    std::memcpy(state.mftRecord, state.fileRecord, state.mftRecordSize);
    // Without it every record is read from the volume, as it is the first time.
    state.recordCache =
        MftClusterCache::Make(volume->blockSize, std::max(kReadAheadBytes, readLength) / volume->blockSize).release();

    volume->volumeSize = boot->totalSectors >> (volume->l2BlockSize - 9);
    auto data = FindAttribute(volume, state.mftRecord, kAttributeData, std::nullopt, 0);
    std::uint64_t mftBytes = data ? data->size() : 0;
    volume->inodeLimit = mftBytes / state.mftRecordSize;
    Diagnostic("Total - Blocks:%lld Inodes:%lld\n", static_cast<long long>(volume->volumeSize),
               static_cast<long long>(volume->inodeLimit));
    if (mftBytes == 0) return 1;
    return LoadBitmap(volume, state);
}

namespace {

// Signature and fix-ups of the record at the buffer's start.
std::uint32_t CheckRecord(VolumeContext* volume, std::uint8_t* buffer) {
    if (!HasSignature(platform::ByteView(buffer, 4), "FILE")) {
        std::uint32_t first;
        std::memcpy(&first, buffer, 4);
        Diagnostic("ReadFileRecord: Not FILE record %x FILE:%x\n", first, 0x454C4946u);
        return kNotFileRecord;
    }
    return ApplyFixups(std::span<std::uint8_t>(buffer, StateOf(volume).mftRecordSize));
}

// Where record n begins in the bytes read for it: its cluster, when several records
// share one.
std::uint32_t OffsetInRead(VolumeContext* volume, std::uint64_t record) {
    const NtfsState& state = StateOf(volume);
    if (volume->blockSize <= state.mftRecordSize) return 0;
    const std::uint64_t perCluster = volume->blockSize / state.mftRecordSize;
    return static_cast<std::uint32_t>(record % perCluster * state.mftRecordSize);
}

// A record read whole into `buffer`: moved to the buffer's start, its signature
// checked, its fix-ups applied.
std::uint32_t FinishRecord(VolumeContext* volume, std::uint64_t record, std::uint8_t* buffer) {
    if (std::uint32_t offset = OffsetInRead(volume, record))
        std::memmove(buffer, buffer + offset, StateOf(volume).mftRecordSize);
    return CheckRecord(volume, buffer);
}

// The clusters from `vcn` on that a record read may bring into the cache: for the part
// of the MFT's data in its own record, the aligned slot around vcn as far as that part
// maps it, since every VCN of the part is looked up to it; for a part found through the
// MFT's attribute list, only the record's own clusters, as a lookup of a nearby VCN may
// end in another entry of the list.
struct SlotSpan {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

std::optional<SlotSpan> SpanToRead(VolumeContext* volume, const MftClusterCache& cache, const Attribute& data,
                                   std::uint64_t vcn, std::uint64_t clusters) {
    const std::uint8_t* own = StateOf(volume).mftRecord;
    const bool inOwnRecord = data.bytes.data() >= own && data.bytes.data() < own + StateOf(volume).mftRecordSize;
    const std::uint64_t span = inOwnRecord ? cache.slotClusters() : clusters;
    const std::uint64_t aligned = inOwnRecord ? vcn / span * span : vcn;
    SlotSpan slot{std::max(aligned, data.lowestVcn), std::min(aligned + span - 1, data.highestVcn)};
    if (slot.first > vcn || slot.last < vcn + clusters - 1) return std::nullopt;
    return slot;
}

// The cache's slot for record clusters [vcn, vcn + clusters), read in: false when the
// part `data` of the MFT's data that holds them is not plain clusters or the slot cannot
// be read whole (the record is then read alone, as ever, and fails or not on its own
// clusters). The same run list maps the same clusters, so a record taken from the slot
// has the bytes a read of it alone gives.
bool ReadAhead(VolumeContext* volume, MftClusterCache& cache, const Attribute& data, std::uint64_t vcn,
               std::uint64_t clusters) {
    if (!data.nonResident || (data.flags & kAttributeCompressed) != 0) return false;
    auto slot = SpanToRead(volume, cache, data, vcn, clusters);
    if (!slot) return false;
    const std::uint64_t count = slot->last - slot->first + 1;
    std::uint8_t* room = cache.claim();
    if (ReadAttributeClusters(volume, data, slot->first, count, room) != NO_ERROR) return false;
    cache.hold(slot->first, static_cast<std::uint32_t>(count));
    return true;
}

}  // namespace

std::uint32_t ReadFileRecord(VolumeContext* volume, std::uint64_t record, std::uint8_t* buffer, int depth) {
    NtfsState& state = StateOf(volume);
    Diagnostic("ReadFileRecord: ip: 0x%x\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(volume)));
    if (volume->blockSize == 0 || state.mftRecordSize == 0 || state.l2MftRecordSize == 0 || volume->l2BlockSize <= 0) {
        Diagnostic("ReadFileRecord: L2FR %x L2BS:%x\n", state.l2MftRecordSize, volume->l2BlockSize);
        Diagnostic("ReadFileRecord: error bsize ip: 0x%x\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(volume)));
        Diagnostic("ReadFileRecord: error bsize\r\n");
        return ERROR_INVALID_PARAMETER;
    }
    if (record > (UINT64_MAX >> state.l2MftRecordSize)) return kNotFileRecord;
    std::uint64_t position = record << state.l2MftRecordSize;
    std::uint64_t vcn = position >> volume->l2BlockSize;
    Diagnostic("ReadFileRecord: L2FR %x L2BS:%x\n", state.l2MftRecordSize, volume->l2BlockSize);
    // Only the first lookup of the MFT's clusters goes through the cache: one made for
    // an extension record has less depth left to follow the MFT's own attribute list.
    MftClusterCache* cache = depth == 0 ? state.recordCache : nullptr;
    const std::uint32_t offset = OffsetInRead(volume, record);
    if (cache != nullptr && cache->fetch(vcn, offset, state.mftRecordSize, buffer)) return CheckRecord(volume, buffer);
    std::uint64_t clusters = std::max<std::uint64_t>(state.mftRecordSize >> volume->l2BlockSize, 1);
    auto data = FindAttribute(volume, state.mftRecord, kAttributeData, std::nullopt, vcn, depth);
    if (!data) {
        Diagnostic("Attribute not found in attrlist\n");
        return 13;
    }
    if (cache != nullptr && ReadAhead(volume, *cache, *data, vcn, clusters) &&
        cache->fetch(vcn, offset, state.mftRecordSize, buffer))
        return CheckRecord(volume, buffer);
    if (std::uint32_t code = ReadAttributeClusters(volume, *data, vcn, clusters, buffer)) {
        Diagnostic("Read VCN %lld rc=%d\n", static_cast<long long>(vcn), code);
        return code;
    }
    return FinishRecord(volume, record, buffer);
}

MftMap MapMft(VolumeContext* volume) {
    NtfsState& state = StateOf(volume);
    MftMap map;
    if (volume->blockSize == 0 || state.mftRecordSize == 0) return map;
    // Each part starts where the one before ends, so the walk ends; the bound keeps a
    // damaged list of parts short.
    std::uint64_t covered = 0;
    for (int part = 0; part < kMaxMftParts && covered < volume->volumeSize; ++part) {
        auto data = FindAttribute(volume, state.mftRecord, kAttributeData, std::nullopt, covered);
        // The map must have no gaps, so a part that does not start exactly at the covered end
        // stops the walk, and what was gathered so far is kept.
        if (!data || !data->nonResident || data->lowestVcn != covered) break;
        RunList runs = DecodeRunList(*data);
        for (const Run& run : runs.runs) {
            // Runs past the part's last VCN are left out. Sparse runs are kept and counted;
            // ReadMappedRecord refuses them.
            if (run.vcn > data->highestVcn || run.vcn != covered) break;
            map.runs.runs.push_back(run);
            covered = run.vcn + run.length;
        }
        if (covered <= data->highestVcn) break;  // the runs end before the part says it does
    }
    covered = std::min(covered, volume->volumeSize);
    const std::uint64_t clusterSize = volume->blockSize;
    // 100 clusters of 4096 bytes hold 400 records of 1024 bytes, and 100 clusters of 512 bytes
    // hold 50. A product that would overflow becomes the maximum, which the limit below then cuts.
    std::uint64_t records = clusterSize >= state.mftRecordSize
                                ? (covered > UINT64_MAX / (clusterSize / state.mftRecordSize)
                                       ? UINT64_MAX
                                       : covered * (clusterSize / state.mftRecordSize))
                                : covered / (state.mftRecordSize / clusterSize);
    map.records = std::min<std::uint64_t>(records, volume->inodeLimit);
    return map;
}

std::uint32_t ReadMappedRecord(VolumeContext* volume, const MftMap& map, std::uint64_t record, std::uint8_t* buffer) {
    const NtfsState& state = StateOf(volume);
    // The map must come from this volume. Its count is at most inodeLimit, so the shift below
    // stays under the MFT's byte size and cannot overflow.
    if (record >= map.records) return ERROR_INVALID_PARAMETER;
    const std::uint64_t vcn = (record << state.l2MftRecordSize) >> volume->l2BlockSize;
    const std::uint64_t clusters = std::max<std::uint64_t>(state.mftRecordSize >> volume->l2BlockSize, 1);
    // A record may be split between runs: two 512-byte clusters in different runs take two passes,
    // the second writing at byte 512 of the buffer.
    for (std::uint64_t i = 0; i < clusters;) {
        const Run* run = map.runs.find(vcn + i);
        if (run == nullptr || run->sparse) return ERROR_INVALID_PARAMETER;
        // Takes what is left of the record or of the run, whichever is less. As find returned a
        // run that holds this VCN, the result is at least 1 and the loop moves on.
        const std::uint64_t k = std::min(clusters - i, run->vcn + run->length - (vcn + i));
        if (std::uint32_t code = ReadLCN(volume, run->lcn + (vcn + i - run->vcn), k, buffer + i * volume->blockSize))
            return code;
        i += k;
    }
    return FinishRecord(volume, record, buffer);
}

bool RecordInUse(VolumeContext* volume, std::uint64_t record) {
    NtfsState& state = StateOf(volume);
    if (state.mftBitmap == nullptr || record / 8 >= state.mftBitmapBytes) return false;
    // Record 21 is bit 5 of byte 2.
    return (state.mftBitmap[record / 8] >> (record % 8)) & 1;
}

std::uint64_t NextRecordInUse(VolumeContext* volume, std::uint64_t record) {
    NtfsState& state = StateOf(volume);
    // A released state has a bitmap size of 0, so the loop does not run and the null bitmap is not
    // touched.
    const std::uint64_t end = state.mftBitmapBytes * 8;
    while (record < end) {
        // Whole bytes are skipped only from a byte boundary: starting at record 3, records 3 to 7
        // are tested singly first.
        if (record % 8 == 0 && state.mftBitmap[record / 8] == 0) {
            record += 8;  // a whole byte of free records
            continue;
        }
        if (RecordInUse(volume, record)) return record;
        ++record;
    }
    return end;
}

// Counts whole bytes, so the result is a multiple of 8 and can differ from inodeLimit.
std::uint64_t RecordsInBitmap(VolumeContext* volume) { return StateOf(volume).mftBitmapBytes * 8; }

void ReleaseState(VolumeContext* volume) {
    NtfsState& state = StateOf(volume);
    for (std::uint8_t** buffer : {&state.mftRecord, &state.fileRecord, &state.listRecord, &state.queryRecord, &state.indexBlock,
                                   &state.mftBitmap}) {
        platform::FreeBlock(*buffer);
        *buffer = nullptr;
    }
    state.mftBitmapBytes = 0;
    state.listing = {};
    state.heldIndexBlock = {};
    delete state.recordCache;
    state.recordCache = nullptr;
    ReleaseLiveClusters(volume);
}

}  // namespace ntfs
