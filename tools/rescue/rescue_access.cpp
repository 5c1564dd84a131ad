/*
 * Turns byte offsets within the volume into reads of the device, picks the geometry, and finds
 * inodes on top of both. ReadDevice adds the partition's start, ReadVolume turns its outcome into
 * a code, and ReadAligned widens a request to whole blocks. ChooseSuperblock has to run before
 * aligned reads and lookups, since these take the block size from r.geometry. Inode lookups try
 * the inode map first, then the known freed inodes, then a resumable scan. What they learn stays
 * in the Rescue object, so later lookups are cheaper but depend on that geometry staying the same.
 */
#include "rescue_access.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <optional>

#include "date_time.h"
#include "device_file.h"
#include "iag.h"
#include "inode.h"
#include "layout.h"
#include "superblock.h"
#include "tree_walks.h"

namespace rescue {
namespace {

// Gives 0 at end of input as well as for text that does not start with a number, so callers cannot
// tell these from a typed 0.
std::uint64_t ReadNumber(std::FILE* in) {
    char line[64] = {};
    if (std::fgets(line, sizeof line, in) == nullptr) return 0;
    return std::strtoull(line, nullptr, 10);
}

// Reads through ReadVolume rather than ReadAligned because the block size is not known yet. The
// caller's superblock is assigned only after a successful decode, so a failed copy leaves it as it
// was.
bool ReadCopy(Rescue& r, std::uint64_t at, jfs::Superblock& superblock) {
    std::uint8_t sector[512];
    if (ReadVolume(r, at, sizeof sector, sector) != 0) return false;
    auto decoded = jfs::DecodeSuperblock(platform::ByteView(sector, sizeof sector));
    if (!decoded) return false;
    superblock = *decoded;
    return true;
}

std::optional<platform::ReadResult> ReadDevice(Rescue& r, std::uint64_t offset, std::uint32_t length, void* buffer) {
    std::uint64_t base = r.device.partitionStart * 512;
    // partitionStart counts 512-byte sectors. An offset that would wrap past 64 bits gives no
    // result here, which ReadVolume reports as kBadRequest, instead of reading near the start of
    // the disk.
    if (offset > UINT64_MAX - base) return std::nullopt;
    // A read function set in r.device takes the place of the descriptor and receives the same
    // absolute byte offset.
    return r.device.read ? r.device.read(base + offset, buffer, length)
                         : platform::ReadAt(r.device.fd, base + offset, buffer, length);
}

bool Plausible(const Rescue& r, const std::optional<jfs::Dinode>& dinode, const platform::ByteView& view,
               std::uint64_t at) {
    if (!dinode || dinode->fileset != jfs::kFilesetInode || dinode->linkCount == 0) return false;
    if (static_cast<std::time_t>(dinode->createTime) > std::time(nullptr)) return false;
    auto extent = jfs::DecodeExtent(view, 16);
    if (!extent) return false;
    // The extent is the one stored in the inode image itself, and the end is exclusive. With
    // 4096-byte blocks, an extent of 4 blocks at block 100 accepts positions 409600 to 425983.
    std::uint64_t start = BlockAt(r, extent->address);
    std::uint64_t end = BlockAt(r, extent->address + extent->length);
    return at >= start && at < end;
}

}  // namespace

// ScanVolume tries a long run with this first and, when it fails, repeats the run in single
// sectors through ReadVolume, which does print.
bool ReadWholeRun(Rescue& r, std::uint64_t offset, std::uint32_t length, void* buffer) {
    auto result = ReadDevice(r, offset, length, buffer);
    return result && result->complete();
}

std::uint32_t ReadVolume(Rescue& r, std::uint64_t offset, std::uint32_t length, void* buffer) {
    auto read = ReadDevice(r, offset, length, buffer);
    if (!read) return kBadRequest;
    const platform::ReadResult& result = *read;
    if (result.code != 0) {
        std::printf("Internal Error: %s(%d): read rc %d \n", "devices", 396, static_cast<int>(result.code));
        return result.code;
    }
    // From here on the read gave no error code, so the only trouble left is that the source ended
    // early. On a device that is a request past its end; on an image it is a plain failure.
    if (!result.endOfFile) return 0;
    if (r.device.blockDevice || r.device.physicalDisk) {
        std::printf("Internal error: %s(%d): too many sectors to r/w\n", "devices", 535);
        return kBadRequest;
    }
    return kAccessFailed;  // an image file that ends early
}

void ErrorLine(const char* format, ...) {
    // Pushes out buffered standard output first, so the error appears after the lines that led up
    // to it.
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// Block size 4096, offset 33280 and length 4096 give head 512 and span 8192: two blocks are read
// from 32768 and the 4096 bytes after the first 512 are copied out. The block size must not be
// zero. Every ReadVolume code becomes kAccessFailed, and the buffer of an unaligned request is
// untouched on failure.
std::uint32_t ReadAligned(Rescue& r, std::uint64_t offset, std::uint32_t length, void* buffer) {
    const std::uint64_t size = static_cast<std::uint64_t>(r.geometry.blockSize);
    const std::uint64_t head = offset % size;
    const std::uint64_t span = (length + head + size - 1) / size * size;
    if (head == 0 && span == length) {
        if (ReadVolume(r, offset, length, buffer) != 0) return kAccessFailed;
        return 0;
    }
    std::vector<std::uint8_t> bounce(span);
    if (ReadVolume(r, offset - head, static_cast<std::uint32_t>(span), bounce.data()) != 0) return kAccessFailed;
    std::memcpy(buffer, bounce.data() + head, length);
    return 0;
}

void ChooseSuperblock(Rescue& r) {
    r.map = {};  // what the map gave belongs to the geometry chosen here
    struct Copy {
        std::uint64_t at;
        const char* failure;
    } primary{jfs::kPrimarySuperblockAt, "Error reading primary superblock\n"},
        secondary{jfs::kSecondarySuperblockAt, "Error reading secondary superblock\n"};
    Copy order[2] = {primary, secondary};
    // Only the order changes: the other copy is still tried when the first fails, and each failed
    // copy prints its own message.
    if (r.settings.secondCopyFirst) std::swap(order[0], order[1]);
    jfs::Superblock superblock;
    bool accepted = false;
    for (const Copy& copy : order) {
        if (ReadCopy(r, copy.at, superblock)) {
            accepted = true;
            break;
        }
        std::printf("%s", copy.failure);
    }
    if (accepted) {
        if (jfs::Superblock::ValidBlockSize(superblock.blockSize)) {
            r.geometry.blockSize = static_cast<std::int32_t>(superblock.blockSize);
            // The size alone decides the logarithm: a stored one that does not fit it (or
            // is negative) would send every address astray.
            r.geometry.l2BlockSize = static_cast<std::int16_t>(__builtin_ctz(superblock.blockSize));
        } else {
            std::printf("WARNING: Wrong Block size %d set 4096\n", static_cast<int>(superblock.blockSize));
            r.geometry.blockSize = 4096;
            r.geometry.l2BlockSize = 12;
        }
        r.geometry.totalBlocks = superblock.aggregateSize;
        r.geometry.superblockFlags = superblock.flags;
        r.geometry.inlineLogBlocks = superblock.inlineLog.length;
        r.geometry.inlineLogAt = superblock.inlineLog.address;
        return;
    }
    std::printf("Block size (in bytes 512/1024/2048/4096)\n?");
    std::fflush(stdout);
    std::uint64_t size = ReadNumber(r.in);
    // Only sizes the format knows can address anything; 0 or anything else means 4096.
    if (!jfs::Superblock::ValidBlockSize(static_cast<std::uint32_t>(size))) size = 4096;
    r.geometry.blockSize = static_cast<std::int32_t>(size);
    r.geometry.l2BlockSize = static_cast<std::int16_t>(__builtin_ctzll(size));
    std::printf("Total blocks\n?");
    std::fflush(stdout);
    // The scan is bounded by this count, so an empty or unreadable answer, read as 0, makes it end
    // without visiting anything.
    r.geometry.totalBlocks = ReadNumber(r.in);
    // Makes LocateInode pass over the inode map and rely on freed inodes and the scan.
    r.geometry.manualGeometry = true;
}

jfs::PageReader PageReaderOf(Rescue& r) {
    // Holds r by reference, so the reader must not outlive the Rescue object it was made from.
    return [&r](std::uint64_t block, std::uint8_t* page) {
        return ReadAligned(r, BlockAt(r, block), jfs::kPageSize, page);
    };
}

namespace {

// The fileset inode, which roots the inode map: read once, kept once read whole.
const std::vector<std::uint8_t>* FilesetInode(Rescue& r, bool quiet) {
    std::vector<std::uint8_t>& inode = r.map.filesetInode;
    if (!inode.empty()) return &inode;
    // Reads into a separate buffer because a non-empty cached vector counts as a good inode; a
    // failed read therefore leaves the cache empty and the next call tries again.
    std::vector<std::uint8_t> read(jfs::kInodeSize);
    if (ReadAligned(r, jfs::kFilesetInodeAt, jfs::kInodeSize, read.data()) != 0) {
        if (!quiet) std::printf("IAG: Error reading inode rc=%u\n", 1u);
        return nullptr;
    }
    inode = std::move(read);
    return &inode;
}

}  // namespace

std::uint32_t LocateIag(Rescue& r, std::uint32_t iag, std::uint64_t& address, int maxVisits, bool quiet) {
    const int l2 = r.geometry.l2BlockSize;
    auto key = jfs::IagKey(iag, l2);
    // Blocks are at least 512 bytes, which is 2 to the power 9; a smaller logarithm means that no
    // usable geometry has been set.
    if (l2 < 9 || !key) return kAccessFailed;
    if (auto known = r.map.iagAddresses.find(iag); known != r.map.iagAddresses.end()) {
        address = known->second;
        return 0;
    }
    const std::vector<std::uint8_t>* inode = FilesetInode(r, quiet);
    if (inode == nullptr) return kAccessFailed;
    jfs::XtreeSearch found = jfs::SearchXtree(
        jfs::TreeRootOf(platform::ByteView(inode->data(), inode->size())), *key,
        PageReaderOf(r), maxVisits);
    if (found.end == jfs::XtreeSearch::End::Found) {
        // The hit is a whole extent, so the key's distance from its start is added: key 9 in an
        // extent with offset 8 and address 200 lies in block 201.
        address = BlockAt(r, found.hit.address + (*key - found.hit.offset));
        r.map.iagAddresses.emplace(iag, address);
        return 0;
    }
    if (found.end == jfs::XtreeSearch::End::ChildUnreadable) {
        if (!quiet) std::printf("IAG: Error reading btree node\n");
        return kAccessFailed;
    }
    if (!quiet) std::printf("IAG %d not found!\n", static_cast<int>(iag));
    return kIagNotFound;
}

namespace {

// The IAG page at `at`: the last one read is kept, as inodes come mostly in order.
const std::vector<std::uint8_t>* IagPage(Rescue& r, std::uint64_t at) {
    MapCache& map = r.map;
    if (map.iagPageAt == at) return &map.iagPage;
    // Forgets the old address before its buffer is overwritten, so a failed read cannot leave a
    // half-filled page that passes for the old one. The returned pointer is good only until
    // another page is loaded.
    map.iagPageAt.reset();
    map.iagPage.resize(jfs::kPageSize);
    if (ReadAligned(r, at, jfs::kPageSize, map.iagPage.data()) != 0) return nullptr;
    map.iagPageAt = at;
    return &map.iagPage;
}

}  // namespace

std::uint32_t LocateInodeByMap(Rescue& r, std::uint32_t inode, std::uint64_t& address, int maxVisits, bool quiet) {
    std::uint64_t iagAddress = 0;
    if (std::uint32_t code = LocateIag(r, jfs::IagNumberOf(inode), iagAddress, maxVisits, quiet)) return code;
    const std::vector<std::uint8_t>* iag = IagPage(r, iagAddress);
    if (iag == nullptr) return kAccessFailed;
    auto extent = jfs::InodeExtentOf(platform::ByteView(iag->data(), iag->size()), inode);
    // An extent that is absent from the map gives kAccessFailed, not kIagNotFound: the IAG exists,
    // but this inode has no place in it.
    auto at = extent && extent->present() ? jfs::InodeAddress(*extent, inode, r.geometry.l2BlockSize) : std::nullopt;
    if (!at) return kAccessFailed;
    address = *at;
    return 0;
}

std::uint32_t LocateInode(Rescue& r, std::uint32_t inode, std::uint64_t& address) {
    // Any failure of the map leads on to the fallbacks, so the code a caller finally sees is the
    // scan's, not the map's.
    if (!r.geometry.manualGeometry && LocateInodeByMap(r, inode, address) == 0) return 0;
    if (auto freed = r.freedInodes.find(inode); freed != r.freedInodes.end()) {
        address = freed->second;
        return 0;
    }
    return ScanForInode(r, inode, address);
}

std::optional<std::uint32_t> NoteScannedInode(Rescue& r, const std::uint8_t* image, std::uint64_t at) {
    platform::ByteView view(image, jfs::kInodeSize);
    auto dinode = jfs::DecodeDinode(view);
    if (!Plausible(r, dinode, view, at)) return std::nullopt;
    const std::uint32_t slot = dinode->number % jfs::kInodesPerExtent;
    // Stores where the whole extent starts, worked back from one inode. With 32 inodes to an
    // extent, inode 70 has slot 6, so the entry is for inode 64, 3072 bytes before this image.
    // Since emplace does not overwrite, the first position found for an extent stays.
    r.scannedExtents.emplace(dinode->number - slot, at - std::uint64_t{slot} * jfs::kInodeSize);
    return dinode->number - slot;
}

std::uint32_t ScanForInode(Rescue& r, std::uint32_t inode, std::uint64_t& address) {
    const std::uint32_t slot = inode % jfs::kInodesPerExtent;
    const std::uint32_t extent = inode - slot;
    auto found = r.scannedExtents.find(extent);
    // The scan goes on from where the last one stopped, up to the extent asked for: the
    // first file of a rescue need not wait for a read of the whole volume.
    if (found == r.scannedExtents.end() && !r.volumeScanned) {
        // The visitor returns false once the wanted extent has been noted, which stops the scan;
        // the step it returns is the next one, so nothing is visited twice.
        r.scanResumesAt = ScanVolume(
            r, [&r, extent](const std::uint8_t* image, std::uint64_t at) { return NoteScannedInode(r, image, at) != extent; },
            r.scanResumesAt);
        // Also becomes true when an unreadable sector ended the scan, because ScanVolume then
        // returns the end as well. Later lookups use what was found and do not scan again.
        r.volumeScanned = r.scanResumesAt >= r.geometry.totalBlocks;
        found = r.scannedExtents.find(extent);
    }
    if (found == r.scannedExtents.end()) {
        // Repeated questions about the same missing inode print the message once.
        if (r.lastNotFound != inode) std::printf(" Not Find!!! %d ", static_cast<int>(inode));
        r.lastNotFound = inode;
        // Beyond every extent the whole scan found there are no more inodes.
        bool beyond = r.volumeScanned && (r.scannedExtents.empty() || inode > r.scannedExtents.rbegin()->first);
        // The map's last key is the first inode of the highest extent found. That extent itself
        // was just looked up without success, so a larger number lies past it. While the scan is
        // unfinished the answer stays kAccessFailed.
        return beyond ? kIagNotFound : kAccessFailed;
    }
    address = found->second + std::uint64_t{slot} * jfs::kInodeSize;
    return 0;
}

// The image is sized and zeroed before the lookup, so it has full length even when no inode is
// located. The address is handed back before the read, so it is set even if that read then fails.
std::uint32_t ReadInode(Rescue& r, std::uint32_t inode, std::vector<std::uint8_t>& image, std::uint64_t* at) {
    image.assign(jfs::kInodeSize, 0);
    std::uint64_t address = 0;
    if (std::uint32_t code = LocateInode(r, inode, address)) return code;
    if (at != nullptr) *at = address;
    return ReadAligned(r, address, jfs::kInodeSize, image.data());
}

}  // namespace rescue
