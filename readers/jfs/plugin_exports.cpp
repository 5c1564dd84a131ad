// The plug-in module libjfsnalo.so: the seven reader entry points under the library's
// names, and the table that binds them by ordinal.
#include "jfs_reader.h"
#include "diagnostics.h"
#include "reader_plugin.h"
#include "tessel.h"

extern "C" {

TESSEL_EXPORT void ReaderSetDiagnosticSink(void (*sink)(const char* text)) { platform::SetDiagnosticSink(sink); }

TESSEL_EXPORT uint32_t JFSOpen(const char*, VolumeContext* volume) { return jfs::Open(volume, jfs::OpenOptions{}); }
TESSEL_EXPORT uint32_t JFSClose(VolumeContext* volume) { return jfs::Close(volume); }
TESSEL_EXPORT uint32_t JFSRead(VolumeContext* volume, uint32_t inode, uint32_t reserved, uint64_t offset,
                               void* buffer, uint32_t* length) {
    return jfs::ReadEntry(volume, inode, reserved, offset, buffer, length);
}
TESSEL_EXPORT uint32_t JFSFind(VolumeContext* volume, FileEntry* entries, uint32_t start, uint32_t reserved,
                               uint32_t* count, uint32_t all) {
    return jfs::FindEntry(volume, entries, start, reserved, count, all);
}
TESSEL_EXPORT uint32_t JFSReadEA(VolumeContext* volume, uint32_t inode, uint32_t reserved, void* buffer) {
    return jfs::ReadEAEntry(volume, inode, reserved, buffer);
}
TESSEL_EXPORT uint32_t JFSReadDir(VolumeContext* volume, FileEntry* entries, uint32_t directory, uint32_t reserved,
                                  uint32_t* count, uint32_t skip, uint32_t all) {
    return jfs::ReadDirEntry(volume, entries, directory, reserved, count, skip, all);
}
TESSEL_EXPORT uint32_t JFSReadAll(VolumeContext* volume, uint32_t semaphore, uint32_t file, uint32_t inode,
                                  uint32_t reserved, uint64_t* blocksWritten) {
    return jfs::ReadAllEntry(volume, semaphore, file, inode, reserved, blocksWritten);
}

#define ENTRY(f) reinterpret_cast<void (*)()>(&f)
const ModuleOrdinal ModuleOrdinalTable[] = {
    {READER_ORDINAL_OPEN, ENTRY(JFSOpen)},       {READER_ORDINAL_READ, ENTRY(JFSRead)},
    {READER_ORDINAL_FIND, ENTRY(JFSFind)},       {READER_ORDINAL_READ_EA, ENTRY(JFSReadEA)},
    {READER_ORDINAL_CLOSE, ENTRY(JFSClose)},     {READER_ORDINAL_READ_DIR, ENTRY(JFSReadDir)},
    {READER_ORDINAL_READ_ALL, ENTRY(JFSReadAll)}, {0, nullptr},
};

}  // extern "C"
