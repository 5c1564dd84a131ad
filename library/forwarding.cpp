// The exports both libraries share: every reader call goes to the bound reader with its
// arguments unchanged.
#include "devices.h"
#include "diagnostics.h"
#include "tessel.h"
#include "volume_extent.h"

namespace {

// Fetches one entry point by its member pointer. A null context, a context without a binding and
// an empty slot all give nullptr, so a caller needs a single test before the call.
template <typename Entry>
Entry BoundEntry(const VolumeContext* volume, Entry ReaderBinding::*slot) {
    if (volume == nullptr || volume->binding == nullptr) return nullptr;
    return volume->binding->*slot;
}

}  // namespace

extern "C" {

// With no reader bound, buffer and *length stay as the caller set them, so check the code before
// using either.
TESSEL_EXPORT uint32_t JFSRead(VolumeContext* volume, uint32_t inode, uint32_t reserved, uint64_t offset,
                               void* buffer, uint32_t* length) {
    auto read = BoundEntry(volume, &ReaderBinding::read);
    return read ? read(volume, inode, reserved, offset, buffer, length) : JTE_FILE_UNKNOWNFS;
}

TESSEL_EXPORT uint32_t JFSFind(VolumeContext* volume, FileEntry* entries, uint32_t startInode, uint32_t reserved,
                               uint32_t* count, uint32_t all) {
    auto find = BoundEntry(volume, &ReaderBinding::find);
    return find ? find(volume, entries, startInode, reserved, count, all) : JTE_FILE_UNKNOWNFS;
}

TESSEL_EXPORT uint32_t JFSReadEA(VolumeContext* volume, uint32_t inode, uint32_t reserved, void* buffer) {
    auto readEA = BoundEntry(volume, &ReaderBinding::readEA);
    return readEA ? readEA(volume, inode, reserved, buffer) : JTE_FILE_UNKNOWNFS;
}

// As in the other plain forwards, *count is not cleared when there is no reader; JFSQueryStreams
// does clear it.
TESSEL_EXPORT uint32_t JFSReadDir(VolumeContext* volume, FileEntry* entries, uint32_t directoryInode,
                                  uint32_t reserved, uint32_t* count, uint32_t skip, uint32_t all) {
    auto readDir = BoundEntry(volume, &ReaderBinding::readDir);
    return readDir ? readDir(volume, entries, directoryInode, reserved, count, skip, all) : JTE_FILE_UNKNOWNFS;
}

TESSEL_EXPORT uint32_t JFSReadAll(VolumeContext* volume, uint32_t eventSemaphore, uint32_t outputFile,
                                  uint32_t inode, uint32_t reserved, uint64_t* blocksWritten) {
    auto readAll = BoundEntry(volume, &ReaderBinding::readAll);
    return readAll ? readAll(volume, eventSemaphore, outputFile, inode, reserved, blocksWritten)
                   : JTE_FILE_UNKNOWNFS;
}

TESSEL_EXPORT uint32_t JFSQueryFolder(VolumeContext* volume, uint32_t inode, uint32_t reserved, char* folder,
                                      uint32_t size) {
    // At least one byte is needed, because the empty string is written before anything else can
    // fail.
    if (folder == nullptr || size == 0) return ERROR_INVALID_PARAMETER;
    folder[0] = '\0';
    // The read slot stands for "a reader is bound", since a reader must have it while queryFolder
    // is optional. A bound reader without the query therefore gives NO_ERROR and an empty folder,
    // not JTE_FILE_UNKNOWNFS.
    if (volume == nullptr || volume->binding == nullptr || volume->binding->read == nullptr) return JTE_FILE_UNKNOWNFS;
    auto query = volume->binding->queryFolder;
    return query ? query(volume, inode, reserved, folder, size) : NO_ERROR;
}

TESSEL_EXPORT uint32_t JFSQueryRecoverable(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                                           RecoverableShare* share) {
    if (share == nullptr) return ERROR_INVALID_PARAMETER;
    *share = RecoverableShare{};
    // Unlike the folder query, a bound reader that lacks this one also gives JTE_FILE_UNKNOWNFS,
    // so a zeroed share is not taken for a real answer.
    auto query = BoundEntry(volume, &ReaderBinding::queryRecoverable);
    return query ? query(volume, inode, reserved, share) : JTE_FILE_UNKNOWNFS;
}

TESSEL_EXPORT uint32_t JFSQueryInodeInfo(VolumeContext* volume, uint32_t inode, uint32_t reserved, InodeInfo* info) {
    if (info == nullptr) return ERROR_INVALID_PARAMETER;
    *info = InodeInfo{};
    if (volume == nullptr || volume->binding == nullptr || volume->binding->read == nullptr) return JTE_FILE_UNKNOWNFS;
    // A reader without this query leaves the zeroed info and NO_ERROR; the caller has to treat
    // zero fields as not known.
    auto query = volume->binding->queryInodeInfo;
    return query ? query(volume, inode, reserved, info) : NO_ERROR;
}

TESSEL_EXPORT uint32_t JFSQueryStreams(VolumeContext* volume, uint32_t inode, uint32_t reserved, StreamEntry* entries,
                                       uint32_t* count) {
    // *count is read on entry too: entries may be null only when it is 0. Where no query runs, it
    // is set to 0 below, so the caller's own number is not mistaken for a number of streams.
    if (count == nullptr || (entries == nullptr && *count != 0)) return ERROR_INVALID_PARAMETER;
    if (volume == nullptr || volume->binding == nullptr || volume->binding->read == nullptr) {
        *count = 0;
        return JTE_FILE_UNKNOWNFS;
    }
    auto query = volume->binding->queryStreams;
    if (query == nullptr) {
        *count = 0;
        return NO_ERROR;
    }
    return query(volume, inode, reserved, entries, count);
}

TESSEL_EXPORT uint32_t JFSQueryVolumeExtent(VolumeContext* volume, uint64_t* presentBytes, uint64_t* claimedBytes) {
    if (presentBytes == nullptr || claimedBytes == nullptr) return ERROR_INVALID_PARAMETER;
    *presentBytes = *claimedBytes = 0;
    if (volume == nullptr || volume->binding == nullptr || volume->binding->read == nullptr) return JTE_FILE_UNKNOWNFS;
    // The extent comes from the binding, so no reader is called. The present size is capped at the
    // claimed one: 120 bytes present of 100 claimed are reported as 100. Both numbers are also
    // valid with JTE_VOLUME_SHORT.
    const platform::VolumeExtent extent = platform::LoadVolumeExtent(*volume->binding);
    *claimedBytes = extent.claimedBytes;
    *presentBytes = extent.presentBytes < extent.claimedBytes ? extent.presentBytes : extent.claimedBytes;
    return extent.isShort() ? JTE_VOLUME_SHORT : NO_ERROR;
}

TESSEL_EXPORT uint32_t JFSClose(VolumeContext* volume) {
    auto close = BoundEntry(volume, &ReaderBinding::close);
    if (close == nullptr) return JTE_FILE_UNKNOWNFS;
    // The reader closes first, while its block, the device and the binding still exist;
    // CloseDevice releases them all. The reader's own result is dropped and CloseDevice's is
    // returned.
    close(volume);
    return tessel::CloseDevice(volume);
}

// A plug-in reader is handed the sink that is current when JFSOpen binds it, so set the sink
// before opening.
TESSEL_EXPORT void TesselSetDiagnosticSink(TesselDiagnosticSink sink) { platform::SetDiagnosticSink(sink); }

TESSEL_EXPORT uint32_t JFSGetVersion(int32_t* major, int32_t* minor) {
    // Either pointer may be null when the caller wants just one part.
    if (major != nullptr) *major = 1;
    if (minor != nullptr) *minor = 6;
    return NO_ERROR;
}

}  // extern "C"
