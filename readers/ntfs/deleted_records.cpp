#include "deleted_records.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "arithmetic.h"
#include "file_record.h"
#include "index.h"
#include "live_clusters.h"
#include "memory.h"
#include "name_conversion.h"
#include "recoverable_share.h"
#include "ntfs/directory.h"
#include "result_codes.h"
#include "run_list.h"
#include "semaphores.h"
#include "state.h"
#include "volume.h"

namespace ntfs {
namespace {

constexpr std::uint64_t kClusterBitmapRecord = 6;
constexpr std::uint64_t kBitmapBatchClusters = 16;

std::optional<FileRecordHeader> HeaderOf(VolumeContext* volume, const std::uint8_t* record) {
    return DecodeFileRecordHeader(platform::ByteView(record, StateOf(volume).mftRecordSize));
}

// The sequence number a record gets when it is freed: one more, skipping 0.
std::uint16_t NextSequence(std::uint16_t sequence) {
    std::uint16_t next = static_cast<std::uint16_t>(sequence + 1);
    return next == 0 ? 1 : next;
}

bool FoundInExtension(VolumeContext* volume, const Attribute& attribute) {
    const NtfsState& state = StateOf(volume);
    const std::uint8_t* at = attribute.bytes.data();
    return at >= state.listRecord && at < state.listRecord + state.bufferSize;
}

// The cluster bitmap ($Bitmap, record 6), read a few clusters at a time as asked.
class ClusterBitmap {
public:
    explicit ClusterBitmap(VolumeContext* volume)
            : volume_(volume), record_(StateOf(volume).bufferSize), bits_(kBitmapBatchClusters * volume->blockSize) {}

    // The clusters of [lcn, lcn + count) marked in use, as ranges appended to `inUse`
    // in order: 0, or a code when the bitmap cannot be read there.
    std::uint32_t inUseRanges(std::uint64_t lcn, std::uint64_t count, std::vector<Claim>& inUse) {
        if (!record_.ok() || !bits_.ok()) return ERROR_NOT_ENOUGH_MEMORY;
        if (count == 0 || lcn >= volume_->volumeSize || count > volume_->volumeSize - lcn) return JTE_UNABLE;
        if (!loaded_) {
            if (ReadFileRecord(volume_, kClusterBitmapRecord, record_.data()) != NO_ERROR) return JTE_JFS_ERROR;
            loaded_ = true;
        }
        const std::uint64_t bitsPerCluster = std::uint64_t{volume_->blockSize} * 8;
        for (std::uint64_t at = lcn, end = lcn + count; at < end;) {
            const std::uint64_t vcn = at / bitsPerCluster;
            const std::uint64_t clusters = std::min(kBitmapBatchClusters, (end - 1) / bitsPerCluster - vcn + 1);
            if (ReadVCN(volume_, record_.data(), kAttributeData, std::nullopt, vcn, clusters, bits_.data()) != NO_ERROR)
                return JTE_JFS_ERROR;
            const std::uint64_t batchEnd = std::min(end, (vcn + clusters) * bitsPerCluster);
            for (; at < batchEnd; ++at) {
                const std::uint64_t bit = at - vcn * bitsPerCluster;
                if (bit % 8 == 0 && at + 8 <= batchEnd && bits_.data()[bit / 8] == 0) {
                    at += 7;  // eight free clusters at once
                    continue;
                }
                if (((bits_.data()[bit / 8] >> (bit % 8)) & 1) == 0) continue;
                if (!inUse.empty() && inUse.back().end == at) {
                    ++inUse.back().end;
                } else {
                    inUse.push_back({at, at + 1, 0});
                }
            }
        }
        return NO_ERROR;
    }

private:
    VolumeContext* volume_;
    platform::Block record_;
    platform::Block bits_;
    bool loaded_ = false;
};

bool IsCompressedData(const Attribute& data) {
    return (data.flags & kAttributeCompressed) != 0 && data.compressionUnit != 0 && data.compressionUnit <= 16;
}

// Clusters of the data the reader needs to find: up to the data size, whole
// compression units for compressed data.
std::uint64_t ClustersNeeded(const VolumeContext* volume, const Attribute& data) {
    std::uint64_t clusters = platform::CeilDiv(data.dataSize, std::uint64_t{volume->blockSize});
    if (IsCompressedData(data)) {
        const std::uint64_t unit = std::uint64_t{1} << data.compressionUnit;
        clusters = platform::CeilDiv(clusters, unit) * unit;
    }
    return clusters;
}

// Ranges [lcn, end) of `pieces` that lie in one of `within` (sorted, apart), appended to
// `out`.
void Intersect(const std::vector<Claim>& pieces, const std::vector<Claim>& within, std::vector<Claim>& out) {
    for (const Claim& piece : pieces) {
        auto it = std::upper_bound(within.begin(), within.end(), piece.lcn,
                                   [](std::uint64_t lcn, const Claim& range) { return lcn < range.end; });
        for (; it != within.end() && it->lcn < piece.end; ++it)
            out.push_back({std::max(piece.lcn, it->lcn), std::min(piece.end, it->end), 0});
    }
}

// What the taken-cluster walk shares between the parts of one file.
struct TakenWalk {
    VolumeContext* volume;
    std::uint64_t self;
    ClusterBitmap bitmap;
    const LiveClusters* live = nullptr;
    bool liveLooked = false;
    std::vector<readers::BlockRange> taken;

    // Clusters [lcn, lcn + count) of a run starting at `vcn`: those taken, as VCN ranges.
    std::uint32_t checkClusters(std::uint64_t vcn, std::uint64_t lcn, std::uint64_t count) {
        std::vector<Claim> inUse;
        if (std::uint32_t code = bitmap.inUseRanges(lcn, count, inUse)) return code;
        if (inUse.empty()) return NO_ERROR;
        if (!liveLooked) {
            live = LiveClustersOf(volume);
            liveLooked = true;
        }
        std::vector<Claim> takenHere;
        if (live == nullptr || !live->complete) {
            takenHere = inUse;  // without a full map of the owners, every marked cluster counts
        } else {
            // Marked in use and claimed by a record in use other than this file's own.
            std::vector<Claim> others;
            live->claimedByOthers(lcn, lcn + count, self, others);
            Intersect(others, inUse, takenHere);
        }
        for (const Claim& range : takenHere) taken.push_back({vcn + (range.lcn - lcn), range.end - range.lcn});
        return NO_ERROR;
    }
};

// Checks one part of the run list, the VCNs [from, end) of it: 0, or why it cannot be
// checked; its taken clusters go into the walk.
std::uint32_t CheckPart(const Attribute& part, std::uint64_t from, std::uint64_t end, TakenWalk& walk) {
    RunList runs = DecodeRunList(part);
    if (!runs.complete || runs.runs.empty() || runs.runs.back().vcn + runs.runs.back().length < end) return JTE_UNABLE;
    for (const Run& run : runs.runs) {
        const std::uint64_t first = std::max(run.vcn, from);
        const std::uint64_t last = std::min(run.vcn + run.length, end);
        if (run.sparse || first >= last) continue;
        if (std::uint32_t code = walk.checkClusters(first, run.lcn + (first - run.vcn), last - first)) return code;
    }
    return NO_ERROR;
}

// Sorts and joins ranges, cut at `clusters`; a compressed file loses whole units, since
// a unit decodes only from all of its clusters.
std::vector<readers::BlockRange> Normalised(std::vector<readers::BlockRange> ranges, std::uint64_t unit, std::uint64_t clusters) {
    std::vector<readers::BlockRange> cut;
    for (const readers::BlockRange& range : ranges) {
        const std::uint64_t first = range.first / unit * unit;
        const std::uint64_t end = std::min(platform::CeilDiv(range.first + range.count, unit) * unit, clusters);
        if (first < end) cut.push_back({first, end - first});
    }
    ranges = std::move(cut);
    std::sort(ranges.begin(), ranges.end(), [](const readers::BlockRange& a, const readers::BlockRange& b) { return a.first < b.first; });
    std::vector<readers::BlockRange> joined;
    for (const readers::BlockRange& range : ranges) {
        if (!joined.empty() && range.first <= joined.back().first + joined.back().count) {
            const std::uint64_t end = std::max(joined.back().first + joined.back().count, range.first + range.count);
            joined.back().count = end - joined.back().first;
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

// The name a user knows the file by: a Win32 or POSIX name before the DOS 8.3 one,
// from the record itself, else from an extension record that is still its own. The key
// points into `record` or into the volume's listRecord.
std::optional<FileNameKey> BestName(VolumeContext* volume, std::uint64_t number, const std::uint8_t* record) {
    platform::ByteView bytes(record, StateOf(volume).mftRecordSize);
    auto header = DecodeFileRecordHeader(bytes);
    if (!header) return std::nullopt;
    std::optional<FileNameKey> chosen;
    AttributeWalk walk(bytes, header->firstAttribute);
    while (auto attribute = walk.next()) {
        if (attribute->type != kAttributeFileName || attribute->nonResident) continue;
        auto key = DecodeFileName(attribute->value);
        if (!key) continue;
        if (!chosen || (chosen->nameSpace == kDosNamespace && key->nameSpace != kDosNamespace)) chosen = key;
        if (chosen->nameSpace != kDosNamespace) break;
    }
    if (!chosen) {
        auto attribute = FindOwnAttribute(volume, number, record, kAttributeFileName, 0);
        if (attribute && !attribute->nonResident) chosen = DecodeFileName(attribute->value);
    }
    return chosen;
}

void PutBestName(VolumeContext* volume, std::uint64_t number, const std::uint8_t* record, FileEntry& entry) {
    if (auto chosen = BestName(volume, number, record)) ConvertUtf16(chosen->name, entry.name);
}

bool IsDirectoryRecord(VolumeContext* volume, const std::uint8_t* record) {
    auto header = HeaderOf(volume, record);
    return header && (header->flags & kRecordIsDirectory) != 0;
}

// The entry of a deleted record read into `record` (a folder, or a file that still
// carries an unnamed data attribute) into `entry`, counted in `count`; nothing else.
void PutDeletedEntry(VolumeContext* volume, std::uint64_t number, const std::uint8_t* record, FileEntry& entry,
                     std::uint32_t& count) {
    const bool folder = IsDirectoryRecord(volume, record);
    auto data = folder ? std::nullopt : FindOwnAttribute(volume, number, record, kAttributeData, 0);
    if (!folder && !data) return;
    const std::uint64_t size = data ? data->size() : 0;
    std::memset(&entry, 0, sizeof entry);
    entry.inode = static_cast<std::uint32_t>(number);
    FillFromRecord(volume, record, entry, true);
    entry.size = size;
    PutBestName(volume, number, record, entry);
    ++count;
}

// Whether the record read into `record` is still the directory a file name's parent
// reference means: a directory base record with the sequence number the reference
// carries, or, freed since, one more.
bool IsNamedDirectory(VolumeContext* volume, const std::uint8_t* record, std::uint16_t sequence) {
    auto header = HeaderOf(volume, record);
    if (!header || header->baseReference != 0 || (header->flags & kRecordIsDirectory) == 0) return false;
    return header->sequence == sequence || (!header->inUse() && header->sequence == NextSequence(sequence));
}

// Deeper than any real tree; a chain of parents this long is a loop in a damaged volume.
constexpr int kMaxFolderDepth = 256;

// The folder names from the root down to the parent of `number`, or nothing when the
// record has no name. A folder on the way up that is another record by now, cannot be
// read or has no name ends the path there: an orphan's folders start with one named for
// that folder's record number.
std::optional<std::vector<std::string>> FolderNames(VolumeContext* volume, std::uint32_t number, std::uint8_t* record) {
    if (ReadFileRecord(volume, number, record) != NO_ERROR) return std::nullopt;
    auto name = BestName(volume, number, record);
    if (!name) return std::nullopt;
    std::vector<std::string> names;
    auto from = [&names](std::uint64_t top) {
        if (top != kRootDirectoryRecord) names.push_back(std::to_string(top));
        std::reverse(names.begin(), names.end());
        return names;
    };
    for (int depth = 0; depth < kMaxFolderDepth; ++depth) {
        const std::uint64_t parent = name->parent;
        if (parent == kRootDirectoryRecord) return from(parent);
        const std::uint16_t sequence = name->parentSequence;
        if (parent < kFirstFileRecord || ReadFileRecord(volume, parent, record) != NO_ERROR ||
            !IsNamedDirectory(volume, record, sequence))
            return from(parent);
        name = BestName(volume, parent, record);
        if (!name || name->name.empty()) return from(parent);
        char text[readers::kNameBufferSize] = {};
        ConvertUtf16(name->name, text);
        names.emplace_back(text);
    }
    return std::nullopt;
}

}  // namespace

bool IsDeletedRecord(VolumeContext* volume, std::uint64_t number, const std::uint8_t* record) {
    auto header = HeaderOf(volume, record);
    if (!header || header->baseReference != 0) return false;
    return !header->inUse() || !RecordInUse(volume, number);
}

std::optional<Attribute> FindOwnAttribute(VolumeContext* volume, std::uint64_t number, const std::uint8_t* record,
                                          std::uint32_t type, std::uint64_t vcn) {
    auto attribute = FindAttribute(volume, record, type, std::nullopt, vcn);
    if (!attribute || !FoundInExtension(volume, *attribute)) return attribute;
    auto base = HeaderOf(volume, record);
    auto extension = HeaderOf(volume, StateOf(volume).listRecord);
    if (!base || !extension || extension->baseRecord() != number) return std::nullopt;
    const std::uint16_t sequence = extension->baseSequence();
    if (sequence != base->sequence && NextSequence(sequence) != base->sequence) return std::nullopt;
    return attribute;
}

std::uint32_t FindTakenClusters(VolumeContext* volume, std::uint64_t number, const std::uint8_t* record,
                                TakenClusters& result) {
    result = {};
    auto first = FindOwnAttribute(volume, number, record, kAttributeData, 0);
    if (!first) return JTE_UNABLE;
    if (!first->nonResident) return NO_ERROR;  // the bytes are in the record itself
    if (first->lowestVcn != 0) return JTE_UNABLE;
    const std::uint64_t needed = ClustersNeeded(volume, *first);
    const std::uint64_t unit = IsCompressedData(*first) ? std::uint64_t{1} << first->compressionUnit : 1;
    TakenWalk walk{volume, number, ClusterBitmap(volume), nullptr, false, {}};
    // Each part found starts past the one before, so the walk ends.
    for (std::uint64_t vcn = 0; vcn < needed;) {
        auto part = vcn == 0 ? first : FindOwnAttribute(volume, number, record, kAttributeData, vcn);
        if (!part || !part->nonResident || part->lowestVcn > vcn || part->highestVcn < vcn) return JTE_UNABLE;
        const std::uint64_t end = std::min(part->highestVcn, needed - 1) + 1;
        if (std::uint32_t code = CheckPart(*part, vcn, end, walk)) return code;
        vcn = end;
    }
    // What the file lost counts up to its size; a compressed unit reaches past it.
    result.clusters = platform::CeilDiv(first->dataSize, std::uint64_t{volume->blockSize});
    result.taken = Normalised(std::move(walk.taken), unit, result.clusters);
    return NO_ERROR;
}

std::uint64_t TakenClusters::takenCount() const {
    std::uint64_t count = 0;
    for (const readers::BlockRange& range : taken) count += range.count;
    return count;
}

std::uint32_t CheckDeletedData(VolumeContext* volume, std::uint64_t number, const std::uint8_t* record) {
    TakenClusters found;
    if (std::uint32_t code = FindTakenClusters(volume, number, record, found)) return code;
    return found.taken.empty() ? NO_ERROR : JTE_FILE_OVERWRITTEN;
}

std::uint32_t QueryRecoverable(VolumeContext* volume, std::uint32_t number, RecoverableShare* share) {
    if (share == nullptr) return ERROR_INVALID_PARAMETER;
    *share = RecoverableShare{};
    platform::Block record(StateOf(volume).bufferSize);
    if (!record.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    if (ReadFileRecord(volume, number, record.data()) != NO_ERROR) return JTE_INODE_NOT_FOUND;
    auto header = HeaderOf(volume, record.data());
    if (!header || header->baseReference != 0) return JTE_INODE_NOT_FOUND;
    if ((header->flags & kRecordIsDirectory) != 0) return JTE_INTERNAL_ERROR;
    if (!IsDeletedRecord(volume, number, record.data())) {
        auto data = FindAttribute(volume, record.data(), kAttributeData, std::nullopt, 0);
        if (!data) return JTE_INTERNAL_ERROR;
        const std::uint64_t clusters =
            data->nonResident ? platform::CeilDiv(data->dataSize, std::uint64_t{volume->blockSize}) : 0;
        *share = readers::MakeShare(clusters, clusters);
        return NO_ERROR;
    }
    TakenClusters found;
    if (std::uint32_t code = FindTakenClusters(volume, number, record.data(), found)) return code;
    *share = readers::MakeShare(found.clusters, found.clusters - std::min(found.takenCount(), found.clusters));
    return NO_ERROR;
}

std::uint32_t QueryFolder(VolumeContext* volume, std::uint32_t number, char* folder, std::uint32_t size) {
    if (folder == nullptr || size == 0) return ERROR_INVALID_PARAMETER;
    folder[0] = '\0';
    platform::Block record(StateOf(volume).bufferSize);
    if (!record.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    auto names = FolderNames(volume, number, record.data());
    if (!names) return NO_ERROR;
    std::string path = names->empty() ? "/" : "";
    for (const std::string& name : *names) path += "/" + name;
    if (path.size() >= size) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(folder, path.c_str(), path.size() + 1);
    return NO_ERROR;
}

bool IsDeletedFolder(VolumeContext* volume, std::uint32_t number) {
    std::uint8_t* record = QueryRecordOf(volume);
    if (number < kFirstFileRecord || ReadFileRecord(volume, number, record) != NO_ERROR) return false;
    return IsDeletedRecord(volume, number, record) && IsDirectoryRecord(volume, record);
}

std::uint32_t ListDeletedFolder(VolumeContext* volume, FileEntry* entries, std::uint32_t folder, std::uint32_t* count,
                                std::uint32_t skip) {
    if (count == nullptr) return ERROR_INVALID_PARAMETER;
    const std::uint32_t capacity = *count;
    *count = 0;
    platform::Block record(StateOf(volume).bufferSize);
    if (!record.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    if (ReadFileRecord(volume, folder, record.data()) != NO_ERROR) return JTE_INODE_NOT_FOUND;
    auto header = HeaderOf(volume, record.data());
    if (!header) return JTE_INODE_NOT_FOUND;
    const std::uint16_t sequence = header->sequence;
    const MftMap map = MapMft(volume);
    const std::uint64_t end = std::min<std::uint64_t>(map.records, std::uint64_t{UINT32_MAX} + 1);
    std::uint32_t passed = 0;
    for (std::uint64_t n = kFirstFileRecord; n < end && *count < capacity; ++n) {
        if (platform::CancelRequested(volume->scanCancel)) return JTE_CANCELLED;
        std::uint32_t code = ReadMappedRecord(volume, map, n, record.data());
        if (code == ERROR_INVALID_PARAMETER) break;
        if (code != NO_ERROR || n == folder || !IsDeletedRecord(volume, n, record.data())) continue;
        // A child freed with its folder names the sequence number the folder had: one
        // less than the folder's now.
        auto name = BestName(volume, n, record.data());
        if (!name || name->parent != folder ||
            (name->parentSequence != sequence && NextSequence(name->parentSequence) != sequence))
            continue;
        if (passed++ < skip) continue;
        PutDeletedEntry(volume, n, record.data(), entries[*count], *count);
    }
    return NO_ERROR;
}

std::uint32_t FindDeleted(VolumeContext* volume, FileEntry* entries, std::uint32_t first, std::uint32_t* count) {
    if (count == nullptr) return ERROR_INVALID_PARAMETER;
    const std::uint32_t capacity = *count;
    *count = 0;
    platform::Block record(StateOf(volume).bufferSize);
    if (!record.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    const MftMap map = MapMft(volume);
    const std::uint64_t end = std::min<std::uint64_t>(map.records, std::uint64_t{UINT32_MAX} + 1);
    for (std::uint64_t n = std::max<std::uint64_t>(first, kFirstFileRecord); n < end && *count < capacity; ++n) {
        if (platform::CancelRequested(volume->scanCancel)) return JTE_CANCELLED;
        std::uint32_t code = ReadMappedRecord(volume, map, n, record.data());
        if (code == ERROR_INVALID_PARAMETER) break;  // the device ends here: no record lies beyond
        if (code != NO_ERROR || !IsDeletedRecord(volume, n, record.data())) continue;
        PutDeletedEntry(volume, n, record.data(), entries[*count], *count);
    }
    return NO_ERROR;
}

}  // namespace ntfs
