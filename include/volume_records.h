/* The records that cross the boundaries between the application, the volume-access
 * library and its reader plug-ins. Their layout is part of the binary interface. */
#ifndef TESSEL_VOLUME_RECORDS_H
#define TESSEL_VOLUME_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One element of the JFSScan list: a partition of a physical disk. */
typedef struct PartitionEntry {
    uint32_t diskNumber;      /* physical disk, from 1; 0 in a context = a volume path */
    /* Which partition of that disk. MBR disks: from 0, counting every partition entry of
     * the primary table and then of each extended boot record in chain order, listed or
     * not (a FAT partition advances it too), extended-partition links excepted. GPT disks:
     * the entry number in the partition array, from 1, as partitioning tools number
     * them (the first entry is 1, unused entries keep their numbers). */
    uint32_t partitionIndex;
    uint64_t partitionStart;  /* first sector of the partition, 512-byte units */
    char fileSystemName[8];   /* "JFS" or "NTFS", zero-terminated */
} PartitionEntry;

/* Result record of JFSFind and JFSReadDir. Dates and times are packed, in UTC:
 * date = (years since 1980) << 9 | month << 5 | day,
 * time = hours << 11 | minutes << 5 | seconds / 2.
 * Every record is zeroed before it is filled; what each reader puts there:
 *
 * field          JFS (from the inode)              NTFS (from the MFT record)
 * inode          inode number                      record number
 * creation*      change time (ctime)               $STANDARD_INFORMATION creation time
 * access*        access time                       $STANDARD_INFORMATION access time
 * write*         modification time                 $STANDARD_INFORMATION modification time
 * birth*         creation time (otime)             $STANDARD_INFORMATION creation time
 * size           the inode's size                  the unnamed data attribute's size, 0 for
 *                                                  a directory (else the file name's size)
 * attributes     the OS/2 attribute bits kept in   JFSReadDir: FILE_ATTR_DIRECTORY only;
 *                the mode (0 on volumes made on    JFSFind: the DOS attribute bits (0x3F)
 *                Linux) | FILE_ATTR_DIRECTORY      of $STANDARD_INFORMATION | DIRECTORY
 * eaSize         bytes of extended attributes      0
 *                (the room JFSReadEA needs)
 * aclSize        bytes of the ACL                  0
 * name           JFSReadDir: the entry's name;     JFSReadDir: the entry's long name;
 *                JFSFind: the name the names pass  JFSFind: its first file name (may be
 *                found for a deleted file (see     the DOS 8.3 one)
 *                JFSFind), else empty
 *
 * Names are converted from UCS-2 into the process's code page (the codeset of the
 * program's locale, or of the environment's while the program keeps the "C" locale):
 * set the locale before the first JFSOpen. A name the code page cannot show (the "C"
 * locale's ASCII among them) is given whole in UTF-8 instead; only a name too long for
 * the field even so is cut, at a letter's end, with a diagnostic line. */
typedef struct FileEntry {
    uint32_t inode;
    uint16_t creationDate;
    uint16_t creationTime;
    uint16_t accessDate;
    uint16_t accessTime;
    uint16_t writeDate;
    uint16_t writeTime;
    uint64_t size;
    uint32_t attributes;      /* FILE_ATTR_* */
    uint16_t birthDate;
    uint16_t birthTime;
    uint32_t eaSize;
    uint32_t aclSize;
    char name[1024];          /* zero-terminated, process code page; empty when unknown */
} FileEntry;

/* How much of a file's data is still its own (JFSQueryRecoverable). */
typedef struct RecoverableShare {
    uint64_t blocks;        /* data blocks (JFS blocks, NTFS clusters) up to the size, holes included */
    uint64_t intactBlocks;  /* of them, not given to another file since: holes always */
    uint32_t percent;       /* intactBlocks of blocks, rounded down; 100 only when all are
                               intact (and for a file without blocks), 0 only when none is */
    uint32_t reserved;
} RecoverableShare;

/* One named stream of a file (JFSQueryStreams): NTFS's named data attributes, shown
 * as file:stream. */
typedef struct StreamEntry {
    uint32_t ordinal;         /* from 1, in the record's order; JFSRead's and JFSReadAll's reserved word */
    uint32_t reserved;
    uint64_t size;            /* bytes */
    char name[1024];          /* zero-terminated, process code page (converted as FileEntry's name) */
} StreamEntry;

/* JFSReadAll's partial copy, in the top bit of its reserved word (see JFSReadAll). */
#define JFSREADALL_PARTIAL 0x80000000u

#define FILE_ATTR_READONLY  0x01u
#define FILE_ATTR_HIDDEN    0x02u
#define FILE_ATTR_SYSTEM    0x04u
#define FILE_ATTR_DIRECTORY 0x10u
#define FILE_ATTR_ARCHIVED  0x20u

typedef struct VolumeContext VolumeContext;
typedef struct ReaderBinding ReaderBinding;

/* Reads length bytes at a byte offset of the volume; offset and length are multiples of
 * the sector size. 0 means every byte was read. */
typedef uint32_t (*ReadSectorsFn)(VolumeContext* volume, uint64_t offset, uint32_t length,
                                  void* buffer, uint32_t reserved);

/* The seven reader entry points; every "reserved" word is the high half of an inode
 * number, passed as 0. Event semaphores and file handles are descriptors (see
 * platform/semaphores.h for the event semaphore). */
typedef uint32_t (*ReaderOpenFn)(const char* drive, VolumeContext* volume);
typedef uint32_t (*ReaderReadFn)(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                                 uint64_t offset, void* buffer, uint32_t* length);
typedef uint32_t (*ReaderFindFn)(VolumeContext* volume, FileEntry* entries, uint32_t startInode,
                                 uint32_t reserved, uint32_t* count, uint32_t all);
typedef uint32_t (*ReaderReadEAFn)(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                                   void* buffer);
typedef uint32_t (*ReaderCloseFn)(VolumeContext* volume);
typedef uint32_t (*ReaderReadDirFn)(VolumeContext* volume, FileEntry* entries,
                                    uint32_t directoryInode, uint32_t reserved, uint32_t* count,
                                    uint32_t skip, uint32_t all);
typedef uint32_t (*ReaderReadAllFn)(VolumeContext* volume, uint32_t eventSemaphore,
                                    uint32_t outputFile, uint32_t inode, uint32_t reserved,
                                    uint64_t* blocksWritten);
/* Beyond the seven: the folder a deleted inode was in (see JFSQueryFolder), and how
 * much of its data is still its own (see JFSQueryRecoverable). */
typedef uint32_t (*ReaderQueryFolderFn)(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                                        char* folder, uint32_t size);
typedef uint32_t (*ReaderQueryRecoverableFn)(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                                             RecoverableShare* share);

/* A moment as the volume keeps it: seconds since 1970 UTC (negative before) and the
 * nanoseconds within that second. */
typedef struct InodeTime {
    int64_t seconds;
    uint32_t nanoseconds;
    uint32_t reserved;
} InodeTime;

/* Which fields of an InodeInfo the volume holds (the others are 0). */
#define INODE_INFO_TIMES    0x01u /* access, modification and change */
#define INODE_INFO_CREATION 0x02u
#define INODE_INFO_MODE     0x04u /* the POSIX type and permission bits as stored */
#define INODE_INFO_MODE_DERIVED 0x08u /* no mode stored: made from the file's type and read-only flag */
#define INODE_INFO_OWNER    0x10u /* uid and gid */
#define INODE_INFO_LINKS    0x20u

/* Result record of JFSQueryInodeInfo: what the volume keeps of an inode beyond the packed
 * two-second dates of a FileEntry. */
typedef struct InodeInfo {
    uint32_t kept;       /* INODE_INFO_* */
    uint32_t mode;       /* S_IFREG | 0644 and so on */
    uint32_t uid;
    uint32_t gid;
    uint32_t linkCount;
    uint32_t reserved;
    InodeTime access;
    InodeTime modification;
    InodeTime change;    /* the last change of the inode (JFS ctime, NTFS MFT change) */
    InodeTime creation;
} InodeInfo;

typedef uint32_t (*ReaderQueryInodeInfoFn)(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                                           InodeInfo* info);
typedef uint32_t (*ReaderQueryStreamsFn)(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                                         StreamEntry* entries, uint32_t* count);

/* One per open volume; allocated and zeroed by the caller. */
struct VolumeContext {
    uint32_t deviceHandle;
    uint32_t blockSize;        /* written by the reader: JFS block, NTFS cluster */
    int32_t l2BlockSize;
    uint32_t readerWord;
    uint64_t volumeSize;       /* as the reader counts it */
    uint32_t scanCancel;       /* non-zero asks a running JFSFind to stop */
    uint64_t inodeLimit;       /* upper bound of inode numbers, for progress */
    ReaderBinding* binding;
    uint32_t copyCancel;       /* non-zero asks a running JFSReadAll to stop */
    PartitionEntry partition;  /* copied whole from JFSScan; all zero for a volume path;
                                * diskNumber 0 with a name: a partition of the path */
    ReadSectorsFn readSectors;
    uint32_t spare;            /* JFSFind with all = 2 on JFS: progress, 0..1000 */
};

#define READER_BINDING_SIZE 4096
#define DRIVE_GEOMETRY_SIZE 36
/* Two 64-bit little-endian fields of the geometry block beside the drive parameters
 * (see JFSQueryVolumeExtent): the bytes the device holds from the volume's first byte
 * on, written by the library when it opens the device, and the volume's own size in
 * bytes, written by the reader at open from its superblock or boot sector. */
#define DRIVE_GEOMETRY_DEVICE_BYTES_AT 2
#define DRIVE_GEOMETRY_VOLUME_BYTES_AT 21
/* Everything before the reader's private state: two pointers, the geometry block padded
 * to pointer alignment, and the eleven entry points. */
#define READER_BINDING_HEAD_SIZE                                                      \
    (13 * sizeof(void*) + (DRIVE_GEOMETRY_SIZE + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*))

/* The 4096-byte block the library allocates per open volume. */
struct ReaderBinding {
    void* readerBlock;         /* released at close when not null */
    void* deviceState;         /* the device layer's per-open state */
    uint8_t driveGeometry[DRIVE_GEOMETRY_SIZE];
    ReaderOpenFn open;         /* ordinal 1 */
    ReaderCloseFn close;       /* ordinal 5 */
    ReaderFindFn find;         /* ordinal 3 */
    ReaderReadFn read;         /* ordinal 2 */
    ReaderReadEAFn readEA;     /* ordinal 4 */
    ReaderReadDirFn readDir;   /* ordinal 6 */
    ReaderReadAllFn readAll;   /* ordinal 7 */
    ReaderQueryFolderFn queryFolder; /* ordinal 8; null when the plug-in has none */
    ReaderQueryRecoverableFn queryRecoverable; /* ordinal 9; null when the plug-in has none */
    ReaderQueryInodeInfoFn queryInodeInfo; /* ordinal 10; null when the plug-in has none */
    ReaderQueryStreamsFn queryStreams; /* ordinal 11; null when the plug-in has none */
    uint8_t readerState[READER_BINDING_SIZE - READER_BINDING_HEAD_SIZE];
};

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#define TESSEL_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define TESSEL_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

TESSEL_STATIC_ASSERT(sizeof(PartitionEntry) == 24, "PartitionEntry is 24 bytes");
TESSEL_STATIC_ASSERT(offsetof(PartitionEntry, partitionStart) == 8, "PartitionEntry layout");
TESSEL_STATIC_ASSERT(offsetof(PartitionEntry, fileSystemName) == 16, "PartitionEntry layout");
TESSEL_STATIC_ASSERT(sizeof(InodeInfo) == 88, "InodeInfo is 88 bytes");
TESSEL_STATIC_ASSERT(offsetof(InodeInfo, access) == 24, "InodeInfo layout");
TESSEL_STATIC_ASSERT(sizeof(StreamEntry) == 1040, "StreamEntry is 1040 bytes");
TESSEL_STATIC_ASSERT(offsetof(StreamEntry, size) == 8, "StreamEntry layout");
TESSEL_STATIC_ASSERT(offsetof(StreamEntry, name) == 16, "StreamEntry layout");
TESSEL_STATIC_ASSERT(sizeof(FileEntry) == 1064, "FileEntry is 1064 bytes");
TESSEL_STATIC_ASSERT(offsetof(FileEntry, size) == 16, "FileEntry layout");
TESSEL_STATIC_ASSERT(offsetof(FileEntry, attributes) == 24, "FileEntry layout");
TESSEL_STATIC_ASSERT(offsetof(FileEntry, birthDate) == 28, "FileEntry layout");
TESSEL_STATIC_ASSERT(offsetof(FileEntry, eaSize) == 32, "FileEntry layout");
TESSEL_STATIC_ASSERT(offsetof(FileEntry, aclSize) == 36, "FileEntry layout");
TESSEL_STATIC_ASSERT(offsetof(FileEntry, name) == 40, "FileEntry layout");
TESSEL_STATIC_ASSERT(sizeof(ReaderBinding) == READER_BINDING_SIZE, "ReaderBinding is 4096 bytes");
TESSEL_STATIC_ASSERT(offsetof(ReaderBinding, readerState) == READER_BINDING_HEAD_SIZE,
                     "reader state follows the entry points");
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
TESSEL_STATIC_ASSERT(offsetof(VolumeContext, volumeSize) == 16, "VolumeContext layout");
TESSEL_STATIC_ASSERT(offsetof(VolumeContext, scanCancel) == 24, "VolumeContext layout");
TESSEL_STATIC_ASSERT(offsetof(VolumeContext, inodeLimit) == 32, "VolumeContext layout");
TESSEL_STATIC_ASSERT(offsetof(VolumeContext, binding) == 40, "VolumeContext layout");
TESSEL_STATIC_ASSERT(offsetof(VolumeContext, copyCancel) == 48, "VolumeContext layout");
TESSEL_STATIC_ASSERT(offsetof(VolumeContext, partition) == 56, "VolumeContext layout");
TESSEL_STATIC_ASSERT(offsetof(VolumeContext, readSectors) == 80, "VolumeContext layout");
TESSEL_STATIC_ASSERT(sizeof(VolumeContext) == 96, "VolumeContext layout");
#endif

#endif
