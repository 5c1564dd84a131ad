#include "ntfs/file_data.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "arithmetic.h"
#include "attribute_io.h"
#include "codes.h"
#include "deleted_records.h"
#include "device_file.h"
#include "diagnostics.h"
#include "index.h"
#include "memory.h"
#include "result_codes.h"
#include "semaphores.h"
#include "streams.h"
#include "state.h"
#include "recoverable_share.h"
#include "volume.h"

namespace ntfs {
namespace {

constexpr std::uint64_t kBatchBytes = 1 << 20;  // clusters are read up to this much at a time

// The record and its unnamed data attribute or the named one of a stream, read into
// `record`.
struct DataOf {
    std::uint32_t code = NO_ERROR;
    std::optional<Attribute> data;
    std::vector<std::uint16_t> streamName;  // empty for the unnamed data
    std::optional<Name> name() const {
        if (streamName.empty()) return std::nullopt;
        return Name(streamName);
    }
};

// NTFS keeps sizes as signed 64-bit numbers, and the clusters of an attribute's run
// list, holes included, always cover its size: a size beyond either is damage, and a
// copy of it would be all zeros.
bool SizeImpossible(const Attribute& data) {
    return data.nonResident && (data.dataSize > static_cast<std::uint64_t>(INT64_MAX) || data.dataSize > data.allocatedSize);
}

// A stream's name from its ordinal; a deleted record lists only streams held in the
// record itself, so its unnamed data's clusters are not its streams' concern.
bool NameStream(VolumeContext* volume, std::uint32_t number, const std::uint8_t* record, std::uint32_t stream,
                DataOf& result) {
    auto name = StreamName(volume, number, record, stream);
    if (!name) return false;
    result.streamName = std::move(*name);
    return true;
}

DataOf FindData(VolumeContext* volume, std::uint32_t number, std::uint8_t* record, std::uint32_t stream) {
    DataOf result;
    if (ReadFileRecord(volume, number, record) != NO_ERROR) {
        result.code = JTE_INODE_NOT_FOUND;
        return result;
    }
    if (stream != 0) {
        if (!NameStream(volume, number, record, stream, result)) result.code = JTE_INTERNAL_ERROR;
    } else if (IsDeletedRecord(volume, number, record)) {
        result.code = CheckDeletedData(volume, number, record);
    }
    if (result.code != NO_ERROR) return result;
    result.data = FindAttribute(volume, record, kAttributeData, result.name(), 0);
    if (!result.data) result.code = JTE_INTERNAL_ERROR;
    else if (SizeImpossible(*result.data)) result.code = JTE_SIZE_IMPOSSIBLE;
    return result;
}

// Bytes past the initialised size read as zeros whatever the clusters hold.
void ZeroUninitialised(const Attribute& data, std::uint64_t offset, std::uint8_t* bytes, std::uint64_t length) {
    if (!data.nonResident || offset + length <= data.initializedSize) return;
    // With an initialised size of 5000, a 4096-byte batch at offset 4096 is cleared from byte 904
    // on. A batch that starts past the initialised size is cleared whole.
    std::uint64_t from = data.initializedSize > offset ? data.initializedSize - offset : 0;
    std::memset(bytes + from, 0, length - from);
}

// Room for a batch of whole clusters: up to kBatchBytes, less for a small file.
std::uint64_t BatchBytesFor(std::uint64_t bytes, std::uint64_t clusterSize) {
    // For 10000 bytes in 4096-byte clusters this gives 3 clusters, or 12288 bytes. The inner max
    // keeps at least one cluster when a cluster is larger than kBatchBytes.
    std::uint64_t clusters = std::min(bytes / clusterSize + 1, std::max<std::uint64_t>(kBatchBytes / clusterSize, 1));
    return clusters * clusterSize;
}

// After a batch failed: its clusters one by one into `batch` up to the first that
// cannot be read; how many were read.
std::uint64_t ReadClustersUpToFailure(VolumeContext* volume, const std::uint8_t* record, std::optional<Name> name,
                                      std::uint64_t vcn, std::uint64_t clusters, std::uint8_t* batch) {
    std::uint64_t read = 0;
    while (read < clusters && ReadVCN(volume, record, kAttributeData, name, vcn + read, 1,
                                      batch + read * volume->blockSize) == NO_ERROR)
        ++read;
    return read;
}

}  // namespace

std::uint32_t Read(VolumeContext* volume, std::uint32_t number, std::uint64_t offset, void* buffer,
                   std::uint32_t* length, std::uint32_t stream) {
    if (length == nullptr) return ERROR_INVALID_PARAMETER;
    std::uint8_t* record = QueryRecordOf(volume);
    DataOf found = FindData(volume, number, record, stream);
    if (found.code != NO_ERROR) {
        *length = 0;
        return found.code;
    }
    const Attribute& data = *found.data;
    const std::uint64_t size = data.size();
    if (offset >= size) {
        *length = 0;
        return NO_ERROR;
    }
    const std::uint64_t clusterSize = volume->blockSize;
    const std::uint64_t total = std::min<std::uint64_t>(*length, size - offset);
    platform::PageBuffer batch(BatchBytesFor(total + clusterSize, clusterSize));
    if (!batch.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    const std::uint64_t perBatch = batch.size() / clusterSize;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t placed = 0;
    while (placed < total) {
        std::uint64_t at = offset + placed;
        std::uint64_t vcn = at / clusterSize;
        std::uint64_t within = at % clusterSize;
        std::uint64_t clusters = std::min(perBatch, (within + total - placed + clusterSize - 1) / clusterSize);
        if (std::uint32_t code = ReadVCN(volume, record, kAttributeData, found.name(), vcn, clusters, batch.data())) {
            *length = static_cast<std::uint32_t>(placed);
            return code;
        }
        std::uint64_t take = std::min(clusters * clusterSize - within, total - placed);
        ZeroUninitialised(data, vcn * clusterSize, batch.data(), clusters * clusterSize);
        std::memcpy(out + placed, batch.data() + within, take);
        placed += take;
    }
    *length = static_cast<std::uint32_t>(placed);
    return NO_ERROR;
}

std::uint32_t ReadAll(VolumeContext* volume, std::uint32_t eventSemaphore, std::uint32_t outputFile,
                      std::uint32_t number, std::uint64_t* clustersWritten, bool partial, std::uint32_t stream) {
    std::uint64_t ignored = 0;
    if (clustersWritten == nullptr) clustersWritten = &ignored;
    NtfsState& state = StateOf(volume);
    std::uint8_t* record = QueryRecordOf(volume);
    if (ReadFileRecord(volume, number, record) != NO_ERROR) return kNoData;
    *clustersWritten = 0;
    DataOf named;
    if (stream != 0 && !NameStream(volume, number, record, stream, named)) return kNoData;
    const std::optional<Name> name = named.name();
    // A deleted file's clusters may belong to another file by now: refuse rather than
    // copy those, or, for a partial copy, write zeros in their place.
    TakenClusters taken;
    if (stream == 0 && IsDeletedRecord(volume, number, record)) {
        if (std::uint32_t code = FindTakenClusters(volume, number, record, taken)) return code;
        if (!partial && !taken.taken.empty()) return JTE_FILE_OVERWRITTEN;
    }
    std::memcpy(state.fileRecord, record, state.mftRecordSize);
    auto data = FindAttribute(volume, record, kAttributeData, name, 0);
    if (!data) return kNoData;
    if (SizeImpossible(*data)) return JTE_SIZE_IMPOSSIBLE;
    const Attribute attribute = *data;
    const std::uint64_t clusterSize = volume->blockSize;
    platform::PageBuffer batch(BatchBytesFor(attribute.size(), clusterSize));
    if (!batch.ok()) return kNoData;
    const std::uint64_t perBatch = batch.size() / clusterSize;
    std::uint64_t remaining = attribute.size();
    for (std::uint64_t vcn = 0; remaining > 0;) {
        std::uint64_t clusters = std::min(perBatch, platform::CeilDiv(remaining, clusterSize));
        std::uint32_t failed = ReadVCN(volume, record, kAttributeData, name, vcn, clusters, batch.data());
        if (failed != NO_ERROR) {
            // What can be read of the batch before the bad cluster still goes out.
            std::uint64_t read = ReadClustersUpToFailure(volume, record, name, vcn, clusters, batch.data());
            if (read == clusters) {
                failed = NO_ERROR;  // it read this time
            } else {
                platform::Diagnostic("Wrong VCN %lld rc=%d\n", static_cast<long long>(vcn + read), failed);
                if (read == 0) return failed;
                clusters = read;
            }
        }
        ZeroUninitialised(attribute, vcn * clusterSize, batch.data(), clusters * clusterSize);
        readers::ZeroTakenBlocks(taken.taken, vcn, clusters, batch.data(), clusterSize);
        // Each cluster is checked against the cancel flag on its own; the semaphore's
        // counter takes the batch's clusters in one post.
        std::uint64_t bytes = 0;
        std::uint64_t taken = 0;
        bool cancelled = false;
        for (; taken < clusters; ++taken) {
            if (platform::CancelRequested(volume->copyCancel)) {
                cancelled = true;
                break;
            }
            std::uint64_t take = std::min(remaining, clusterSize);
            bytes += take;
            remaining -= take;
            if (take == clusterSize) ++*clustersWritten;  // a last partial cluster is not counted
        }
        if (eventSemaphore != 0) platform::PostEventSem(eventSemaphore, taken);
        if (cancelled) {
            platform::WriteAll(static_cast<int>(outputFile), batch.data(), static_cast<std::size_t>(bytes));
            return JTE_CANCELLED;
        }
        if (std::uint32_t code = platform::WriteAll(static_cast<int>(outputFile), batch.data(), static_cast<std::size_t>(bytes))) return code;
        if (failed != NO_ERROR) return failed;
        vcn += clusters;
    }
    return NO_ERROR;
}

}  // namespace ntfs
