// The exports of a reader plug-in module: the seven entry points under the library's
// names and the folder, share, inode and stream queries beyond them, the sink for its diagnostic lines, and the table that binds them by ordinal.
// A plug-in's one source file expands READER_PLUGIN_EXPORTS with its reader's namespace,
// which provides Open(VolumeContext*) and the *Entry functions.
#pragma once

#include "diagnostics.h"
#include "reader_plugin.h"
#include "tessel.h"

// Turns a reader's namespace into the C interface of a plug-in: each JFS function hands its
// arguments on to that namespace and returns its code unchanged, except that JFSOpen drops its
// string and passes the volume alone. Expand it once per module, at global scope, since the C
// names can be defined only once. A new export needs its function and a row above the {0, nullptr}
// row that ends the table. The rows hold pointers cast to void (*)(), so a caller must cast back
// to the true signature before calling. ReaderSetDiagnosticSink has no row and is reached by name.
#define READER_PLUGIN_EXPORTS(reader)                                                                          \
    extern "C" {                                                                                               \
    TESSEL_EXPORT void ReaderSetDiagnosticSink(void (*sink)(const char* text)) { platform::SetDiagnosticSink(sink); } \
    TESSEL_EXPORT uint32_t JFSOpen(const char*, VolumeContext* volume) { return reader::OpenPlugin(volume); }    \
    TESSEL_EXPORT uint32_t JFSClose(VolumeContext* volume) { return reader::Close(volume); }                  \
    TESSEL_EXPORT uint32_t JFSRead(VolumeContext* volume, uint32_t inode, uint32_t reserved, uint64_t offset,  \
                                   void* buffer, uint32_t* length) {                                           \
        return reader::ReadEntry(volume, inode, reserved, offset, buffer, length);                             \
    }                                                                                                          \
    TESSEL_EXPORT uint32_t JFSFind(VolumeContext* volume, FileEntry* entries, uint32_t start, uint32_t reserved, \
                                   uint32_t* count, uint32_t all) {                                            \
        return reader::FindEntry(volume, entries, start, reserved, count, all);                                \
    }                                                                                                          \
    TESSEL_EXPORT uint32_t JFSReadEA(VolumeContext* volume, uint32_t inode, uint32_t reserved, void* buffer) { \
        return reader::ReadEAEntry(volume, inode, reserved, buffer);                                           \
    }                                                                                                          \
    TESSEL_EXPORT uint32_t JFSReadDir(VolumeContext* volume, FileEntry* entries, uint32_t directory,          \
                                      uint32_t reserved, uint32_t* count, uint32_t skip, uint32_t all) {       \
        return reader::ReadDirEntry(volume, entries, directory, reserved, count, skip, all);                   \
    }                                                                                                          \
    TESSEL_EXPORT uint32_t JFSReadAll(VolumeContext* volume, uint32_t semaphore, uint32_t file, uint32_t inode, \
                                      uint32_t reserved, uint64_t* blocksWritten) {                            \
        return reader::ReadAllEntry(volume, semaphore, file, inode, reserved, blocksWritten);                  \
    }                                                                                                          \
    TESSEL_EXPORT uint32_t JFSQueryFolder(VolumeContext* volume, uint32_t inode, uint32_t reserved, char* folder, \
                                          uint32_t size) {                                                     \
        return reader::QueryFolderEntry(volume, inode, reserved, folder, size);                                \
    }                                                                                                          \
    TESSEL_EXPORT uint32_t JFSQueryRecoverable(VolumeContext* volume, uint32_t inode, uint32_t reserved,       \
                                               RecoverableShare* share) {                                      \
        return reader::QueryRecoverableEntry(volume, inode, reserved, share);                                  \
    }                                                                                                          \
    TESSEL_EXPORT uint32_t JFSQueryInodeInfo(VolumeContext* volume, uint32_t inode, uint32_t reserved,     \
                                             InodeInfo* info) {                                                \
        return reader::QueryInodeInfoEntry(volume, inode, reserved, info);                                     \
    }                                                                                                          \
    TESSEL_EXPORT uint32_t JFSQueryStreams(VolumeContext* volume, uint32_t inode, uint32_t reserved,           \
                                           StreamEntry* entries, uint32_t* count) {                            \
        return reader::QueryStreamsEntry(volume, inode, reserved, entries, count);                             \
    }                                                                                                          \
    const ModuleOrdinal ModuleOrdinalTable[] = {                                                               \
        {READER_ORDINAL_OPEN, reinterpret_cast<void (*)()>(&JFSOpen)},                                         \
        {READER_ORDINAL_READ, reinterpret_cast<void (*)()>(&JFSRead)},                                         \
        {READER_ORDINAL_FIND, reinterpret_cast<void (*)()>(&JFSFind)},                                         \
        {READER_ORDINAL_READ_EA, reinterpret_cast<void (*)()>(&JFSReadEA)},                                    \
        {READER_ORDINAL_CLOSE, reinterpret_cast<void (*)()>(&JFSClose)},                                       \
        {READER_ORDINAL_READ_DIR, reinterpret_cast<void (*)()>(&JFSReadDir)},                                  \
        {READER_ORDINAL_READ_ALL, reinterpret_cast<void (*)()>(&JFSReadAll)},                                  \
        {READER_ORDINAL_QUERY_FOLDER, reinterpret_cast<void (*)()>(&JFSQueryFolder)},                          \
        {READER_ORDINAL_QUERY_RECOVERABLE, reinterpret_cast<void (*)()>(&JFSQueryRecoverable)},                \
        {READER_ORDINAL_QUERY_INODE_INFO, reinterpret_cast<void (*)()>(&JFSQueryInodeInfo)},                   \
        {READER_ORDINAL_QUERY_STREAMS, reinterpret_cast<void (*)()>(&JFSQueryStreams)},                        \
        {0, nullptr},                                                                                          \
    };                                                                                                         \
    }
