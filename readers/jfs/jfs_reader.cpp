/*
 * Opens a JFS volume for a context and fits the reader binding's general entry points to the JFS
 * functions. Open has to run before the other entries: it settles the block size, volume size and
 * inode limit, and stores the superblock's flags and inline log for later lookups. Several entries
 * just check or drop an argument JFS has no use for and pass the rest on, while the find and
 * folder entries also choose between the deep scan and the ordinary path. Close drops what earlier
 * calls left behind for the context.
 */
#include "jfs_reader.h"

#include <cstdio>

#include "diagnostics.h"
#include "jfs/deep_scan.h"
#include "jfs/directory.h"
#include "jfs/names_pass.h"
#include "recoverable.h"
#include "inode.h"
#include "extended_attributes.h"
#include "jfs/file_data.h"
#include "name_conversion.h"
#include "result_codes.h"
#include "short_volume.h"
#include "volume_access.h"
#include "volume_cache.h"

namespace jfs {
namespace {

constexpr std::uint32_t kDefaultBlockSize = 4096;
constexpr std::int32_t kDefaultL2BlockSize = 12;
constexpr std::uint64_t kMaxIags = 1u << 20;  // 32-bit inode numbers need no more

// Bounds the search for IAGs before the inode map is read. The volume size counts hardware blocks,
// so it is divided by the hardware blocks in a page; the added 1 covers a partial last page and
// keeps the limit above zero on a tiny or zero size.
std::uint64_t IagLimitOf(const VolumeContext* volume) {
    // Every IAG is a page of the inode map, which lies on the volume.
    std::uint64_t pages = volume->volumeSize / (kPageSize / kHardwareBlockSize) + 1;
    return pages < kMaxIags ? pages : kMaxIags;
}

// The superblock counts the aggregate in hardware blocks.
std::uint64_t AggregateBytes(const Superblock& superblock) {
    // A damaged size too large for 64 bits of bytes is held at the maximum, since a wrapped
    // product would make the volume look small.
    if (superblock.aggregateSize > UINT64_MAX / kHardwareBlockSize) return UINT64_MAX;
    return superblock.aggregateSize * kHardwareBlockSize;
}

}  // namespace

std::uint32_t Open(VolumeContext* volume, const OpenOptions& options) {
    if (volume == nullptr || volume->binding == nullptr || volume->readSectors == nullptr)
        return ERROR_INVALID_PARAMETER;
    ReleaseVolumeCache(volume);  // the context may have held another volume
    Superblock superblock;
    // ReadSuperblock goes straight to readSectors, so it works before any block size is set.
    // ReadAligned, in contrast, refuses a block size of 0.
    std::uint32_t code = ReadSuperblock(volume, SuperblockCopy::Primary, superblock);
    if (code != NO_ERROR) {
        if (options.reportSuperblock) platform::Diagnostic("Error reading primary superblock rc=%d\n", code);
        // The second copy is tried after any failure of the first, be it a read error or a wrong
        // magic. If both fail, the caller gets ERROR_NOT_DOS_DISK whatever the cause was.
        code = ReadSuperblock(volume, SuperblockCopy::Secondary, superblock);
        if (code != NO_ERROR) {
            if (options.reportSuperblock) platform::Diagnostic("Error reading secondary superblock rc=%d\n", code);
            return ERROR_NOT_DOS_DISK;
        }
    }
    if (Superblock::ValidBlockSize(superblock.blockSize)) {
        volume->blockSize = superblock.blockSize;
        // The size alone decides the logarithm: a stored one that does not fit it (or is
        // negative) would send every address astray.
        volume->l2BlockSize = __builtin_ctz(superblock.blockSize);
    } else {
        if (options.strictBlockSize) return ERROR_NOT_DOS_DISK;
        if (options.reportSuperblock)
            platform::Diagnostic("WARNING: Wrong Block size %d set 4096\n", static_cast<int>(superblock.blockSize));
        // Size and logarithm must agree (4096 is 1 shifted left by 12): ReadAligned rounds by the
        // one, BlockAddress shifts by the other.
        volume->blockSize = kDefaultBlockSize;
        volume->l2BlockSize = kDefaultL2BlockSize;
    }
    // Stays in hardware blocks, not file system blocks; AggregateBlocks does the conversion.
    volume->volumeSize = superblock.aggregateSize;
    // A short copy still opens: what it holds is what a user can get back.
    readers::NoteVolumeExtent(volume, AggregateBytes(superblock));
    volume->scanCancel = 0;
    // Deleted names are filed under the context's pointer, so names left from an earlier volume
    // would otherwise answer for this one.
    ReleaseDeletedNames(volume);
    ReleaseDeepScan(volume);
    // The names pass reads the inline log's extent back from here, long after the superblock is
    // gone.
    StoreReaderState(volume, ReaderState{superblock.flags, superblock.inlineLog});
    readers::PrepareConversion();
    // Comes after the sizes are set, because the lookups read the map through them. The count
    // includes the lookup that failed: with IAGs 0 and 1 found and 2 missing it is 3, and the
    // limit becomes 4 * kInodesPerIag.
    volume->inodeLimit = (CountIagLookups(volume, IagLimitOf(volume)) + 1) * kInodesPerIag;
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

// Also fine for a context that never ran a names pass: erasing an absent entry does nothing.
std::uint32_t Close(VolumeContext* volume) {
    ReleaseDeletedNames(volume);
    ReleaseDeepScan(volume);
    ReleaseVolumeCache(volume);
    return NO_ERROR;
}

// JFS files have no named streams: the only data is ordinal 0.
std::uint32_t ReadEntry(VolumeContext* volume, std::uint32_t inode, std::uint32_t stream, std::uint64_t offset,
                        void* buffer, std::uint32_t* length) {
    // The partial flag is let through but has no effect here, as Read is not given it. Any other
    // bit is refused, with the length set to 0 so that the caller does not take its old value for
    // bytes read.
    if ((stream & ~JFSREADALL_PARTIAL) != 0) {
        if (length != nullptr) *length = 0;
        return ERROR_INVALID_PARAMETER;
    }
    return Read(volume, inode, offset, buffer, length);
}

std::uint32_t FindEntry(VolumeContext* volume, FileEntry* entries, std::uint32_t start, std::uint32_t,
                        std::uint32_t* count, std::uint32_t all) {
    // One special value of `all` selects the deep scan; Find gets every other value unchanged.
    if (all == kDeepScan) return DeepFind(volume, entries, start, count);
    return Find(volume, entries, start, count, all);
}

std::uint32_t ReadEAEntry(VolumeContext* volume, std::uint32_t inode, std::uint32_t, void* buffer) {
    return ReadEA(volume, inode, buffer);
}

std::uint32_t ReadDirEntry(VolumeContext* volume, FileEntry* entries, std::uint32_t directory, std::uint32_t,
                           std::uint32_t* count, std::uint32_t skip, std::uint32_t all) {
    return ReadDir(volume, entries, directory, count, skip, all);
}

std::uint32_t ReadAllEntry(VolumeContext* volume, std::uint32_t semaphore, std::uint32_t file, std::uint32_t inode,
                           std::uint32_t flags, std::uint64_t* blocksWritten) {
    // Unknown bits are refused, not ignored, so a caller cannot believe an unsupported option took
    // effect.
    if ((flags & ~JFSREADALL_PARTIAL) != 0) return ERROR_INVALID_PARAMETER;
    return ReadAll(volume, semaphore, file, inode, blocksWritten, (flags & JFSREADALL_PARTIAL) != 0);
}

}  // namespace jfs

namespace jfs {

std::uint32_t QueryFolderEntry(VolumeContext* volume, std::uint32_t inode, std::uint32_t, char* folder,
                               std::uint32_t size) {
    // The deep scan is asked first. Once it has an answer, that code is final even if it is an
    // error; only when it has none do the names pass's folders decide.
    if (auto deep = DeepFolder(volume, inode, folder, size)) return *deep;
    return QueryFolder(volume, inode, folder, size);
}

std::uint32_t QueryRecoverableEntry(VolumeContext* volume, std::uint32_t inode, std::uint32_t,
                                    RecoverableShare* share) {
    // QueryRecoverable checks `share` but not the volume, so the volume is checked here.
    if (volume == nullptr) return ERROR_INVALID_PARAMETER;
    return QueryRecoverable(volume, inode, share);
}

namespace {

// The inode's mode keeps the OS/2 attribute bits above the POSIX type and rights.
constexpr std::uint32_t kPosixModeBits = 0xFFFF;

InodeTime TimeOf(std::uint32_t seconds, std::uint32_t nanoseconds) {
    // A value past a second's end is damage; the second itself still holds.
    return InodeTime{seconds, nanoseconds < 1000000000u ? nanoseconds : 0u, 0};
}

}  // namespace

std::uint32_t QueryInodeInfoEntry(VolumeContext* volume, std::uint32_t inode, std::uint32_t, InodeInfo* info) {
    if (volume == nullptr || info == nullptr) return ERROR_INVALID_PARAMETER;
    *info = InodeInfo{};
    std::uint8_t image[kInodeSize];
    // ReadInode also finds inodes the deep scan met in free space, so deleted files can be asked
    // about too. On failure `info` stays in its cleared state.
    if (std::uint32_t code = ReadInode(volume, inode, image)) return code;
    const Dinode d = *DecodeDinode(platform::ByteView(image, kInodeSize));
    info->kept = INODE_INFO_TIMES | INODE_INFO_CREATION | INODE_INFO_MODE | INODE_INFO_OWNER | INODE_INFO_LINKS;
    info->mode = d.mode & kPosixModeBits;
    info->uid = d.uid;
    info->gid = d.gid;
    info->linkCount = d.linkCount;
    info->access = TimeOf(d.accessTime, d.accessNanoseconds);
    info->modification = TimeOf(d.modifyTime, d.modifyNanoseconds);
    info->change = TimeOf(d.changeTime, d.changeNanoseconds);
    info->creation = TimeOf(d.createTime, d.createNanoseconds);
    return NO_ERROR;
}

std::uint32_t QueryStreamsEntry(VolumeContext* volume, std::uint32_t, std::uint32_t, StreamEntry* entries,
                                std::uint32_t* count) {
    // A null `entries` is allowed with a count of 0, which lets a caller ask for the number alone.
    // The inode is not looked up, so even one that does not exist gets zero streams.
    if (volume == nullptr || count == nullptr || (entries == nullptr && *count != 0)) return ERROR_INVALID_PARAMETER;
    *count = 0;
    return NO_ERROR;
}

}  // namespace jfs
