/* The volume-access library: the twelve exports that tessel and fstessel both provide.
 * Every function returns a code (0 = success, see result_codes.h) unless stated. */
#ifndef TESSEL_H
#define TESSEL_H

#include <stdint.h>

#include "result_codes.h"
#include "volume_records.h"

#define TESSEL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* drive: a block device or an image file of one volume; ignored for a partition entry
 * copied into the context (diskNumber != 0). */
TESSEL_EXPORT uint32_t JFSOpen(const char* drive, VolumeContext* volume);
TESSEL_EXPORT uint32_t JFSRead(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                               uint64_t offset, void* buffer, uint32_t* length);
TESSEL_EXPORT uint32_t JFSFind(VolumeContext* volume, FileEntry* entries, uint32_t startInode,
                               uint32_t reserved, uint32_t* count, uint32_t all);
TESSEL_EXPORT uint32_t JFSReadEA(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                                 void* buffer);
TESSEL_EXPORT uint32_t JFSClose(VolumeContext* volume);
/* Returns a type code (or JTE_INTERNAL_ERROR for fewer than 10 bytes); typeText needs 11 bytes. */
TESSEL_EXPORT uint32_t JFSType(const void* data, char* typeText, uint32_t length);
/* Returns 1 for a JFS or NTFS volume, 0 for another file system, 3 when it cannot be queried. */
TESSEL_EXPORT uint32_t JFSDrive(const char* drive);
TESSEL_EXPORT uint32_t JFSReadDir(VolumeContext* volume, FileEntry* entries,
                                  uint32_t directoryInode, uint32_t reserved, uint32_t* count,
                                  uint32_t skip, uint32_t all);
TESSEL_EXPORT uint32_t JFSGetVersion(int32_t* major, int32_t* minor);
/* eventSemaphore: 0 or an event semaphore posted once per block written;
 * outputFile: a file descriptor open for writing. */
TESSEL_EXPORT uint32_t JFSReadAll(VolumeContext* volume, uint32_t eventSemaphore,
                                  uint32_t outputFile, uint32_t inode, uint32_t reserved,
                                  uint64_t* blocksWritten);
/* entries needs room for JFSSCAN_MAX_ENTRIES. */
TESSEL_EXPORT uint32_t JFSScan(PartitionEntry* entries, uint32_t* count);

#define JFSSCAN_MAX_ENTRIES 64

/* Where the diagnostic lines of the library and its readers go: standard output unless
 * a host installs a sink (NULL restores standard output, TESSEL_DIAGNOSTICS_DISCARD
 * drops them). Readers loaded later get the same sink. */
typedef void (*TesselDiagnosticSink)(const char* text);
#define TESSEL_DIAGNOSTICS_DISCARD ((TesselDiagnosticSink)1)
TESSEL_EXPORT void TesselSetDiagnosticSink(TesselDiagnosticSink sink);

#ifdef __cplusplus
}
#endif

#endif
