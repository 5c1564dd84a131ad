/*
 * Adapts the reader binding's common entry signatures to the NTFS functions that do the work. Open
 * comes first: through LoadMFT it sets up the state kept in the binding, and Close releases it.
 * The entries between them drop arguments they have no use for, check some pointers and pass the
 * call on. Reads also split a flag bit off a combined argument, and the find and directory entries
 * choose between the live and the deleted listing.
 */
#include "ntfs_reader.h"

#include <cstring>

#include "deleted_records.h"
#include "diagnostics.h"
#include "ntfs/directory.h"
#include "ntfs/file_data.h"
#include "name_conversion.h"
#include "result_codes.h"
#include "short_volume.h"
#include "memory.h"
#include "state.h"
#include "streams.h"
#include "volume.h"

namespace ntfs {

std::uint32_t Open(VolumeContext* volume) {
    // The binding must be there before anything else runs, since StateOf reaches the reader's
    // state through it without a check of its own.
    if (volume == nullptr || volume->binding == nullptr || volume->readSectors == nullptr)
        return ERROR_INVALID_PARAMETER;
    platform::Diagnostic("Read boot NTFS\n");
    // A failed load releases its state at once. The detailed code goes only to the diagnostic; the
    // caller gets what OpenFailureOn returns for ERROR_NOT_DOS_DISK.
    if (std::uint32_t code = LoadMFT(volume)) {
        platform::Diagnostic("Error reading primary superblock rc=%d\n", code);
        ReleaseState(volume);
        return readers::OpenFailureOn(volume, ERROR_NOT_DOS_DISK);
    }
    volume->scanCancel = 0;
    platform::Diagnostic("Init unicode NTFS\n");
    readers::PrepareConversion();
    return NO_ERROR;
}

void BindEntries(ReaderBinding& binding) {
    binding.close = Close;
    binding.read = ReadEntry;
    binding.find = FindEntry;
    binding.readEA = ReadEAEntry;
    binding.readDir = ReadDirEntry;
    binding.readAll = ReadAllEntry;
    binding.queryFolder = QueryFolderEntry;
    binding.queryRecoverable = QueryRecoverableEntry;
    binding.queryInodeInfo = QueryInodeInfoEntry;
    binding.queryStreams = QueryStreamsEntry;
}

std::uint32_t Close(VolumeContext* volume) {
    // A volume without a binding has no state to release, and closing it still counts as success.
    if (volume != nullptr && volume->binding != nullptr) ReleaseState(volume);
    return NO_ERROR;
}

std::uint32_t ReadEntry(VolumeContext* volume, std::uint32_t record, std::uint32_t stream, std::uint64_t offset,
                        void* buffer, std::uint32_t* length) {
    // The stream argument can carry the JFSREADALL_PARTIAL bit as well; it is cleared so that Read
    // gets the bare stream value.
    return Read(volume, record, offset, buffer, length, stream & ~JFSREADALL_PARTIAL);
}

std::uint32_t FindEntry(VolumeContext* volume, FileEntry* entries, std::uint32_t first, std::uint32_t,
                        std::uint32_t* count, std::uint32_t all) {
    // The application's scan asks with all = 0 for what it can undelete: the deleted files.
    return all != 0 ? Find(volume, entries, first, count) : FindDeleted(volume, entries, first, count);
}

// NTFS keeps no OS/2 extended attributes: an empty list, whose length field is its own 4 bytes.
std::uint32_t ReadEAEntry(VolumeContext*, std::uint32_t, std::uint32_t, void* buffer) {
    // A null buffer is accepted and still gives NO_ERROR. The copy by bytes lets the buffer have
    // any alignment.
    if (buffer != nullptr) {
        const std::uint32_t emptyList = 4;
        std::memcpy(buffer, &emptyList, sizeof emptyList);
    }
    return NO_ERROR;
}

std::uint32_t ReadDirEntry(VolumeContext* volume, FileEntry* entries, std::uint32_t directory, std::uint32_t,
                           std::uint32_t* count, std::uint32_t start, std::uint32_t) {
    // A deleted folder's index may be cut or its blocks reused: its children say it.
    if (IsDeletedFolder(volume, directory)) return ListDeletedFolder(volume, entries, directory, count, start);
    return ReadDir(volume, entries, directory, count, start);
}

std::uint32_t ReadAllEntry(VolumeContext* volume, std::uint32_t semaphore, std::uint32_t file, std::uint32_t record,
                           std::uint32_t flags, std::uint64_t* clustersWritten) {
    // The flags argument holds two things: the JFSREADALL_PARTIAL bit, passed on as a bool, and
    // the remaining bits, passed on as the same stream value ReadEntry takes.
    return ReadAll(volume, semaphore, file, record, clustersWritten, (flags & JFSREADALL_PARTIAL) != 0,
                   flags & ~JFSREADALL_PARTIAL);
}

std::uint32_t QueryFolderEntry(VolumeContext* volume, std::uint32_t record, std::uint32_t, char* folder,
                               std::uint32_t size) {
    if (volume == nullptr) return ERROR_INVALID_PARAMETER;
    return QueryFolder(volume, record, folder, size);
}

std::uint32_t QueryRecoverableEntry(VolumeContext* volume, std::uint32_t record, std::uint32_t,
                                    RecoverableShare* share) {
    if (volume == nullptr) return ERROR_INVALID_PARAMETER;
    return QueryRecoverable(volume, record, share);
}

std::uint32_t QueryInodeInfoEntry(VolumeContext* volume, std::uint32_t record, std::uint32_t, InodeInfo* info) {
    if (volume == nullptr || info == nullptr) return ERROR_INVALID_PARAMETER;
    *info = InodeInfo{};
    // This buffer belongs to the volume and is shared with other queries, so the record in it
    // lasts only until the next call that uses it.
    std::uint8_t* buffer = QueryRecordOf(volume);
    // Whatever the read failed with, the caller sees one code, and an info already zeroed instead
    // of stale values.
    if (ReadFileRecord(volume, record, buffer) != NO_ERROR) return JTE_INODE_NOT_FOUND;
    FillInodeInfo(volume, buffer, *info);
    return NO_ERROR;
}

std::uint32_t QueryStreamsEntry(VolumeContext* volume, std::uint32_t record, std::uint32_t, StreamEntry* entries,
                                std::uint32_t* count) {
    // Null entries are allowed with a count of 0, which asks for the number alone: QueryStreams
    // then reports the room needed, or success when there are no streams.
    if (volume == nullptr || count == nullptr || (entries == nullptr && *count != 0)) return ERROR_INVALID_PARAMETER;
    return QueryStreams(volume, record, entries, count);
}

}  // namespace ntfs
