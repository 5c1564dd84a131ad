/* The volume-access library: the twelve exports that libtessel.so (readers loaded as
 * plug-ins) and libfstessel.so (readers built in) both provide, the folder, share,
 * inode, stream and extent queries beyond them (JFSQueryFolder, JFSQueryRecoverable,
 * JFSQueryInodeInfo, JFSQueryStreams, JFSQueryVolumeExtent),
 * and the diagnostic sink.
 * Usable from C11 and C++; nothing else needs including.
 *
 * Conventions for every function below
 * - Result: a code, 0 (NO_ERROR) for success; see result_codes.h. Small numbers are
 *   platform codes (8 no memory, 26 not a recognised volume, 87 invalid parameter, ...),
 *   0xC000000x the library's own. Exceptions: JFSType and JFSDrive return an answer, and
 *   TesselSetDiagnosticSink returns nothing.
 * - In/out counts: on entry the capacity of the caller's array in records, on return the
 *   number of records filled. The records after those filled are left as they were.
 * - "reserved": the high half of a 64-bit inode number; pass 0, the readers ignore it.
 *   (No inode number needs its top bit: JFSReadAll takes JFSREADALL_PARTIAL there.)
 *   JFSRead and JFSReadAll are the exception: their reserved word's low 31 bits choose
 *   the data read, 0 the file's own (unnamed) data, n the named stream of ordinal n as
 *   JFSQueryStreams lists it (NTFS). JFS has no named streams: a stream ordinal not 0
 *   gives 87. On NTFS an ordinal the record has no stream of gives JTE_INTERNAL_ERROR
 *   (JFSRead) or 1 (JFSReadAll).
 * - Inode numbers are JFS inode numbers or NTFS MFT record numbers. The root directory
 *   is inode 2 on both (on NTFS, 2 is taken to mean record 5, the root, and 5 record 2).
 * - The caller owns the VolumeContext, the FileEntry and PartitionEntry arrays and every
 *   buffer it passes; the library keeps no pointer to any of them after a call returns.
 * - Descriptors: an output file is a file descriptor open for writing, passed as
 *   uint32_t; an event semaphore is an eventfd descriptor, passed the same way (0 = none).
 * - Threads: every function may run on several threads at once, each thread with its own
 *   context. Calls for one context come from one thread at a time; only the cancel words
 *   scanCancel and copyCancel may be set from another thread while a call runs (a plain
 *   store of 1 is enough).
 * - Nothing here ever writes to the volume it reads.
 * - Diagnostic lines of the library and the readers go to standard output unless a sink
 *   is installed (TesselSetDiagnosticSink).
 */
#ifndef TESSEL_H
#define TESSEL_H

#include <stdint.h>

#include "result_codes.h"
#include "volume_records.h"

#define TESSEL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Opening and closing ---------------------------------------------------------- */

/* Opens a volume into a context the caller allocated and filled with zeros.
 * drive: the path of a block device or of an image file holding one volume; ignored when
 *   the caller copied a PartitionEntry from JFSScan into volume->partition (diskNumber
 *   not 0): then that partition of that physical disk is opened. With diskNumber 0 and a
 *   fileSystemName, drive is a whole disk (image or device) and the volume is read from
 *   its sector partitionStart on.
 * The file system comes from the partition entry's fileSystemName, or for a path from
 * the system's knowledge of it (libblkid); "JFS" and "NTFS" are read, anything else gives
 * JTE_FILE_UNKNOWNFS, as does a missing reader plug-in.
 * On success the reader has filled blockSize (JFS block, NTFS cluster), l2BlockSize,
 * volumeSize (JFS: the aggregate size in 512-byte blocks; NTFS: clusters), inodeLimit
 * (an upper bound of inode or record numbers, for progress) and set scanCancel to 0.
 * Codes: 26 when the volume is not JFS or NTFS as the reader sees it (JFS: neither
 * superblock valid), 87 when the context is still open (binding not NULL), 8 when memory
 * runs out, a platform code when the device cannot be opened or its file system cannot
 * be learnt (libfstessel.so: 3 for the latter).
 * Whatever JFSOpen returned, call JFSClose on the context before reusing or freeing it.
 * The JFS reader of libtessel.so prints lines about a damaged superblock ("Error reading
 * primary superblock rc=%d") and a block size it does not read (it then takes 4096);
 * libfstessel.so prints none and fails with 26 on such a block size. */
TESSEL_EXPORT uint32_t JFSOpen(const char* drive, VolumeContext* volume);

/* Releases what JFSOpen took: the reader's state (NTFS: its copies of the MFT record,
 * bitmap and scratch records), the ReaderBinding block, and the device, which is closed.
 * The context itself stays the caller's; on return its binding is NULL and its
 * deviceHandle 0, so it may be zeroed and opened again. Returns the code of closing the
 * device, or JTE_FILE_UNKNOWNFS (releasing nothing) when no reader is bound, e.g. after a
 * JFSOpen that failed before binding one. */
TESSEL_EXPORT uint32_t JFSClose(VolumeContext* volume);

/* ---- File data ------------------------------------------------------------------- */

/* Copies up to *length bytes of a file, from byte offset, into buffer; on return *length
 * holds the bytes placed there (fewer at the end of the file, 0 at or past it, with
 * result 0). Live and deleted files alike.
 * JFS: the data come from the inode's extent tree; holes, and the part of the size past
 * the last extent, read as zeros. A deleted file whose tree root lost its entries but
 * still names one block delivers that block for any offset within its size.
 * Codes: JTE_INODE_NOT_FOUND (*length 0) when the inode cannot be read;
 * JTE_FILE_OVERWRITTEN (*length untouched) when the inode slot now holds another inode;
 * JTE_INTERNAL_ERROR (*length 0) for a directory; JTE_UNABLE when no data block is left.
 * JTE_SIZE_IMPOSSIBLE (*length 0, on both readers) for a size larger than any file of
 * the volume's kind: on JFS past block 2^40 (an extent's offset has 40 bits), on NTFS
 * above 2^63 - 1 or beyond the clusters its run list holds (holes included). Such a file
 * is listed as it is, but neither read nor copied.
 * Below the size a read delivers every byte asked for or returns a code, never 0 with
 * fewer bytes: a block that cannot be read gives the device's code with *length the
 * bytes of the blocks before it (a run that fails is read again block by block), a
 * block outside the volume JTE_FILE_OVERWRITTEN, a damaged extent tree JTE_JFS_ERROR
 * or JTE_FILE_OVERWRITTEN, each with the bytes placed before it. A read that starts
 * past a bad block does not meet it.
 * NTFS: the unnamed data attribute, resident, sparse, compressed (LZNT1) or split over
 * extension records alike; bytes past its initialised size read as zeros.
 * Codes: JTE_INODE_NOT_FOUND (*length 0) when the record cannot be read,
 * JTE_INTERNAL_ERROR (*length 0) when it has no unnamed data attribute (a directory);
 * 11 or 13 when its run list or attribute list does not cover the range, or a device
 * code, with *length the bytes placed before it. A deleted record (one JFSFind lists with
 * all = 0) is read only while its data are still its own: JTE_FILE_OVERWRITTEN (*length
 * 0) when another file has taken any of its clusters (see JFSQueryRecoverable),
 * JTE_UNABLE (*length 0) when a part of its run list is gone (an extension record taken
 * by another record, a damaged run list). An attribute list its writer cut short while
 * freeing the record is read on to the end of its clusters. */
TESSEL_EXPORT uint32_t JFSRead(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                               uint64_t offset, void* buffer, uint32_t* length);

/* Copies a whole file into outputFile, from the descriptor's current position on, block
 * by block (JFS blocks, NTFS clusters); the caller opens, positions and closes the file.
 * eventSemaphore: 0, or an eventfd descriptor (e.g. eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)
 * made by the caller) that gets one post per block, holes included, once the block has
 * been read and before it is written: a run of blocks read in one request, or a hole,
 * adds its blocks to the counter at once, and a block that cannot be read adds nothing,
 * so the counter counts the blocks that reach the output and a progress display reads
 * it to count blocks.
 * copyCancel: checked before every block (once per stretch of a hole); when set the copy
 * stops with JTE_CANCELLED.
 * *blocksWritten: set to 0 once the file is found, then counts the blocks that went out,
 * holes included, so after a failure it says how far the copy got. JFS: a size that is a
 * whole number of blocks followed by more blocks in the tree counts one more block,
 * written empty.
 * NTFS: only whole clusters count; a last, partial cluster is written but not counted.
 * Holes (JFS), the tail hole included, stay holes when outputFile is a regular file: the
 * copy seeks past them and finally sets the file's size, so a sparse file, or a size a
 * damaged inode lies about, costs no space. Where the file already held bytes under a
 * hole, zeros are written over them. Any other output (a pipe, a device, a file open
 * with O_APPEND) gets the zeros.
 * NTFS writes sparse runs as zeros.
 * JTE_SIZE_IMPOSSIBLE, before anything is written, for a size no file of the volume's
 * kind can have (see JFSRead).
 * Failures: every block read before the first one that fails is written first; the data
 * written stay in the file and the code of the failing step is returned (a device code,
 * the output's code, e.g. 112 disk full). JFS: JTE_INODE_NOT_FOUND when the inode cannot
 * be read or is a directory, JTE_UNABLE when no data block is left, JTE_FILE_OVERWRITTEN
 * for an extent outside the volume or a damaged tree, and, before anything is written,
 * for a deleted inode some of whose blocks the block allocation map now gives to another
 * file (a dmap page that cannot be read counts its blocks as given; when the map's inode
 * cannot be read, the copy goes ahead as without the map). NTFS: 1 when the record cannot be
 * read or has no unnamed data attribute, 11 or 13 as for JFSRead; for a deleted record,
 * before anything is written, JTE_FILE_OVERWRITTEN or JTE_UNABLE as for JFSRead.
 * Partial copy: with JFSREADALL_PARTIAL set in reserved, a deleted file of which another
 * file took some blocks (JFSQueryRecoverable: percent below 100) is copied all the same:
 * its intact blocks get their bytes and the taken ones zeros (a taken cluster of an
 * NTFS compression unit makes the whole unit zeros), never another file's bytes. The
 * size and the block count are those of a whole copy. A file whose parts cannot be found
 * still gives JTE_UNABLE. */
TESSEL_EXPORT uint32_t JFSReadAll(VolumeContext* volume, uint32_t eventSemaphore,
                                  uint32_t outputFile, uint32_t inode, uint32_t reserved,
                                  uint64_t* blocksWritten);

/* ---- Listings ---------------------------------------------------------------------- */

/* Lists inodes by number, from startInode upward, into entries (in/out *count); the next
 * batch starts at the last inode listed + 1, and a batch shorter than asked is the last.
 * See FileEntry for what each reader fills.
 * JFS: the inodes of the root directory's fileset that still hold data or extended
 * attributes (size or eaSize not 0) and, when all is 0, only those with link count 0:
 * the deleted files. Their directory entries are gone; a scan that starts at inode 2 or
 * below first runs a names pass over the inline log and the directories it names, and a
 * deleted file gets the name it had when the latest log image showing its entry agrees
 * with a freed entry its directory still holds (same name, same upper half of the inode
 * number); otherwise the name is left empty. The pass reads the log and each of those
 * directories once; its result stays with the volume until JFSClose (see
 * JFSQueryFolder). Inodes are found through the inode map whatever its allocation
 * bits say. scanCancel is checked before every inode; when set the call returns
 * JTE_CANCELLED with *count the records filled so far. JTE_INODE_NOT_FOUND when the
 * root directory cannot be read.
 * JFS, all = 2, the deep scan: what all = 0 lists, and besides it the inodes of extents
 * the inode map no longer describes (the volume releases an inode extent once all its 32
 * inodes are freed, as when a folder is removed with everything in it), each listed
 * whatever its link count says. They are found in free space: the scan reads once, in
 * large sequential reads, every block the block allocation map marks free (free in both
 * its working and its persistent map), and takes a 512-byte slot as an inode only when
 * it is of the root's fileset with the root's inode stamp, sits where its own extent
 * address says with that whole extent free, is a file or directory made no later than it
 * last changed nor than now, and, for a file, its extent tree root lists extents in order,
 * within its size, on free blocks of the volume (any extended-attribute extent too). An
 * inode number whose extent the map describes is the map's, and one found at two places
 * is left out. A found file is named by the tree of its deleted folder (the folder's
 * inode found in free space, or of the map with link count 0, its tree inline or in
 * pages in free space that sit where their own descriptor says) when that tree alone
 * names it, the file was made before the folder last changed and, for a folder, its
 * parent word names that folder; otherwise by the names pass as above; a name the two
 * give differently is left empty. The scan runs at a call from inode 2 or below (or at
 * the first call after the volume was opened) and its result stays with the volume until
 * the next such call or JFSClose: JFSRead, JFSReadAll, JFSReadEA and JFSQueryFolder reach
 * those inodes by number, and JFSQueryFolder gives a found file its folder through the
 * deleted folders' trees (folders of folders nest). While it reads free space it stores
 * its progress in the context's spare word, in thousandths of the volume (0..1000; it
 * ends at 1000), which another thread may read; scanCancel is checked after every read
 * (JTE_CANCELLED with *count 0; the next call scans afresh) and then before every inode.
 * JTE_JFS_ERROR when the block map's inode cannot be read. (NTFS has no deep scan: it
 * takes 2 as any other value not 0.)
 * NTFS, all not 0: every record the MFT bitmap marks in use, from startInode (record 0,
 * $MFT, on), with the name and size of its first file-name attribute (the size then
 * replaced by the data attribute's).
 * NTFS, all = 0: the deleted files, from startInode (but never below record 16, the
 * metadata files): base records whose in-use flag or MFT bitmap bit is clear and that
 * still hold an unnamed data attribute, with a Win32 or POSIX name before the DOS one
 * (an extension record counts only while it still names this record with its sequence
 * number; no name left gives ""), the size of the data attribute, the standard
 * information's attributes and dates. Deleted directories (no data attribute) are not
 * listed. Whether the data can still be copied is JFSRead's answer.
 * NTFS: scanCancel is checked before every record; when set the call returns
 * JTE_CANCELLED with *count the records filled so far. */
TESSEL_EXPORT uint32_t JFSFind(VolumeContext* volume, FileEntry* entries, uint32_t startInode,
                               uint32_t reserved, uint32_t* count, uint32_t all);

/* Lists the entries of a directory (inode 2 = the root) in the directory's own order
 * (JFS: name order), without "." and "..", in/out *count, after passing over `skip`
 * entries. For the next batch the caller adds the records received to skip; a batch
 * shorter than asked is the last.
 * A listing that could not read everything says so: the batch that meets a loss holds
 * the entries it could read and returns JTE_DIRECTORY_INCOMPLETE (or JTE_JFS_ERROR where
 * JFS finds its tree damaged), never 0; a caller shows the directory as not read whole
 * and asks for no further batch of it. Result 0 with count 0 is a directory that is
 * truly empty (or a skip past its end).
 * JFS: all = 0 lists only entries whose inode has link count 0, anything else every
 * entry. skip counts the directory's entries as they stand, listed or not: with all = 0
 * skip + count does not name the next entry, so page with all = 1.
 * JTE_INODE_NOT_FOUND when the directory inode cannot be read, JTE_INTERNAL_ERROR when
 * it is not a directory. JTE_DIRECTORY_INCOMPLETE when an entry's inode cannot be had
 * (its inode map page or inode extent cannot be read or is not described, or it lies
 * beyond the map: the entry is left out and the batch goes on), or a page of the tree
 * cannot be read or the way down to its first leaf is broken (nothing below or after
 * it is listed); JTE_JFS_ERROR for a damaged tree (a name, a sibling chain that loops
 * or names no leaf). Entries filled so far stay in *count.
 * NTFS: all is not looked at; DOS 8.3 names and the system records below 6 are left out
 * and skip counts only the entries listed, so skip + count always names the next entry.
 * JTE_INODE_NOT_FOUND when the directory's record cannot be read; a record that is no
 * directory lists nothing with result 0. JTE_DIRECTORY_INCOMPLETE when its index bitmap
 * or an index record cannot be read or is damaged (the entries after it are not
 * listed), or an entry's own record cannot be read (the entry is listed with what its
 * index key holds, and the batch goes on). */
TESSEL_EXPORT uint32_t JFSReadDir(VolumeContext* volume, FileEntry* entries,
                                  uint32_t directoryInode, uint32_t reserved, uint32_t* count,
                                  uint32_t skip, uint32_t all);

/* Beyond the twelve exports: the folder a deleted file was in, as a path from the root
 * ("/" for the root, "/docs/old" below it), in the process code page, into folder (size
 * bytes). "" when it is unknown: no names pass found the inode's name, or a folder on the
 * way up has neither a live entry in its parent nor a found name. A folder that was
 * deleted too is named by the names pass. Uses the names pass of the last JFSFind from
 * inode 2 or below, and runs it when there was none.
 * Codes: 0 (also for ""), 87 when folder is NULL or size 0, 111 when the path does not
 * fit (folder then holds ""), JTE_FILE_UNKNOWNFS when no reader is bound.
 * NTFS: from the parent reference of the name JFSFind gives the record, up to the root;
 * each folder on the way must still be a directory record with the sequence number its
 * child's reference carries (one more once it was freed itself), and must have a name:
 * otherwise "". Needs no JFSFind before it. */
TESSEL_EXPORT uint32_t JFSQueryFolder(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                                      char* folder, uint32_t size);

/* How much of a file's data is still its own, into *share (see RecoverableShare): its
 * data blocks up to its size, and those of them no other file has been given since it
 * was deleted. Holes and sparse runs count as intact; a live file is intact whole; data
 * held in the inode or record itself count as no blocks, 100 percent.
 * JFS: a block of a deleted inode's extents is taken when the block allocation map does
 * not mark it free now (rm clears the file's own bits; a dmap page that cannot be read
 * counts its blocks as taken).
 * NTFS: a cluster of a deleted record is taken when the cluster bitmap marks it in use
 * and a record in use other than the file's own (its extension records, its attribute
 * list) claims it in its run lists; a bit the writer left set with no live claim does
 * not count. When the volume's records in use cannot all be read, every marked cluster
 * counts as taken. A compressed unit with a taken cluster is taken whole.
 * Codes: 0; 87 when share is NULL; JTE_FILE_UNKNOWNFS when no reader is bound or the
 * reader has no answer; JTE_INODE_NOT_FOUND when the inode cannot be read; JTE_UNABLE
 * when the data of a deleted file cannot be found (percent 0); JTE_INTERNAL_ERROR for a
 * directory; a device code. On failure *share is zero but for what the code says. */
TESSEL_EXPORT uint32_t JFSQueryRecoverable(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                                           RecoverableShare* share);

/* Beyond the twelve exports: what the volume keeps of an inode (live or deleted, as
 * JFSFind and JFSReadDir name it) at full precision, beyond the packed two-second dates
 * of a FileEntry: its access, modification, change and creation times in nanoseconds and
 * its mode, uid, gid and link count. info->kept says which fields the volume holds; the
 * others are 0. The record is zeroed first.
 * JFS: every field (kept = TIMES | CREATION | MODE | OWNER | LINKS): di_atime, di_mtime,
 *   di_ctime and di_otime with their nanoseconds, di_mode (the low 16 bits: the type and
 *   the rights; the OS/2 attribute bits above them are left out), di_uid, di_gid, di_nlink.
 * NTFS: the four times of $STANDARD_INFORMATION (100-ns units; "change" is the MFT
 *   record's change time) and the record's hard-link count (kept = TIMES | CREATION |
 *   LINKS | MODE_DERIVED); NTFS keeps no POSIX owner or mode, so mode is S_IFDIR or
 *   S_IFREG with 0777, or 0555 when the read-only attribute is set.
 * Codes: 87 when info is NULL, JTE_FILE_UNKNOWNFS when no reader is bound, 0 with kept 0
 * when the plug-in has no inode query, JTE_INODE_NOT_FOUND when the inode (file record)
 * cannot be read. Ordinal 10 of a reader plug-in. */
TESSEL_EXPORT uint32_t JFSQueryInodeInfo(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                                         InodeInfo* info);

/* Beyond the twelve exports: the named streams of an inode (NTFS: the named data
 * attributes of a file record, shown as file:stream) into entries, in/out *count (see
 * StreamEntry). Each entry's ordinal is what JFSRead and JFSReadAll take in their reserved
 * word to read that stream; ordinals count from 1 in the order the record holds its
 * named data attributes (its attribute list's order when its attributes spill over into
 * extension records), a stream split over several records counted once.
 * A deleted record lists only the streams held in the base record itself (resident):
 * clusters and extension records it had may have been given to another file since.
 * Codes: 0; 87 when count is NULL, or entries NULL with *count not 0;
 * ERROR_BUFFER_OVERFLOW (111) when there is room for fewer streams than the record has
 * (*count then says how many it has, no entry filled); JTE_FILE_UNKNOWNFS when no reader
 * is bound; 0 with *count 0 when the plug-in has no stream query; JTE_INODE_NOT_FOUND
 * when the record cannot be read or is an extension record.
 * JFS keeps no named streams: 0 with *count 0 for every inode. Ordinal 11 of a reader
 * plug-in. */
TESSEL_EXPORT uint32_t JFSQueryStreams(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                                       StreamEntry* entries, uint32_t* count);

/* Beyond the twelve exports: how much of the open volume its device holds. A copy of a
 * volume that stopped early (an image cut short, a partition smaller than its file
 * system) still opens, so that what it holds can be got back; this says so.
 * *claimedBytes: the volume's own size (JFS: the superblock's aggregate size in hardware
 * blocks x 512; NTFS: the boot sector's total sectors x bytes per sector).
 * *presentBytes: the bytes the device holds from the volume's first byte on, at most
 * *claimedBytes.
 * Codes: 0 when the whole volume is there; JTE_VOLUME_SHORT when the device ends before
 * it (the reader printed one line "The volume is shorter than it says: N of M bytes are
 * there" at open, and a read of the missing part gives JTE_VOLUME_SHORT, or on NTFS the
 * open itself fails with it when the missing part holds the MFT); 87 when a pointer is
 * NULL; JTE_FILE_UNKNOWNFS when no volume is open. Neither pointer is written on 87. */
TESSEL_EXPORT uint32_t JFSQueryVolumeExtent(VolumeContext* volume, uint64_t* presentBytes, uint64_t* claimedBytes);

/* The room JFSReadEA may fill: JFS keeps at most this many bytes of extended attributes
 * for a file. */
#define JFSREADEA_MAX_BYTES 65535u

/* Copies a file's extended attributes into buffer: the list as stored, a 32-bit
 * little-endian length of the whole list (its own 4 bytes included), then per attribute
 * a flag byte, the name length (8 bits), the value length (16 bits), the name and a zero
 * byte, the value.
 * buffer needs the eaSize bytes that JFSFind or JFSReadDir gave for the inode, never more
 * than JFSREADEA_MAX_BYTES: a buffer of that size always does.
 * JFS: JTE_FILE_OVERWRITTEN when the inode has no list (eaSize 0), its descriptor is
 * damaged or the slot now holds another inode; JTE_UNABLE when the list's extent is gone;
 * JTE_INODE_NOT_FOUND when the inode cannot be read.
 * NTFS: there are no OS/2 extended attributes; the buffer gets the empty list, 4 bytes
 * holding the length 4, and the result is 0. */
TESSEL_EXPORT uint32_t JFSReadEA(VolumeContext* volume, uint32_t inode, uint32_t reserved,
                                 void* buffer);

/* ---- Volumes, types, version ------------------------------------------------------- */

/* The JFS and NTFS partitions of every physical disk (disks 1..n: the whole-disk block
 * devices of /sys/block sorted by name, or the ':'-separated disk images NALO_DISKS
 * lists). entries needs room for JFSSCAN_MAX_ENTRIES; partitions beyond that are not
 * listed. *count is out only. MBR tables with their extended chain and GPT tables are
 * read (types 0x05, 0x0F and 0x85 lead to further tables); see PartitionEntry for the
 * numbering. A disk whose table cannot be read is skipped; a disk that cannot be opened
 * is skipped too, the scan goes on with the next, and the result is the code of the
 * first disk that could not be opened or closed (the entries of every other disk are
 * listed all the same). Copy an entry into VolumeContext.partition and call JFSOpen to
 * open it. */
TESSEL_EXPORT uint32_t JFSScan(PartitionEntry* entries, uint32_t* count);

#define JFSSCAN_MAX_ENTRIES 64

/* 1 when the volume at `drive` holds JFS or NTFS, 0 for another file system, a remote
 * one or none known, 3 when it cannot be queried (no such path, no permission, neither a
 * block device, an image file nor a mounted directory, or drive NULL). A block device or
 * directory that is mounted is judged by its mount, anything else by its contents. */
TESSEL_EXPORT uint32_t JFSDrive(const char* drive);

/* A file's kind from its first `length` bytes, for a file whose name is lost. Returns
 * 0x10 "Exe or Dll" (MZ), 1 "Rar", 2 "Zip" (PK\3\4), 0x10000 "Video" (RIFF),
 * 0x20000 "Audio", 0 when none matches, JTE_INTERNAL_ERROR when length is below 10 or
 * data is NULL. typeText (may be NULL) needs 11 bytes; it gets the text, or "" when
 * there is none. */
TESSEL_EXPORT uint32_t JFSType(const void* data, char* typeText, uint32_t length);

/* Stores 1 and 6 (either pointer may be NULL); returns 0. */
TESSEL_EXPORT uint32_t JFSGetVersion(int32_t* major, int32_t* minor);

/* Where the diagnostic lines of the library and its readers go: standard output unless
 * a host installs a sink (NULL restores standard output, TESSEL_DIAGNOSTICS_DISCARD
 * drops them). A reader takes the sink current when a volume of its kind is opened, so
 * install it before the first JFSOpen. The sink may be called on any thread that calls
 * the library, with one line or part of one at a time. */
typedef void (*TesselDiagnosticSink)(const char* text);
#define TESSEL_DIAGNOSTICS_DISCARD ((TesselDiagnosticSink)1)
TESSEL_EXPORT void TesselSetDiagnosticSink(TesselDiagnosticSink sink);

#ifdef __cplusplus
}
#endif

#endif
