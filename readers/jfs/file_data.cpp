#include "jfs/file_data.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "arithmetic.h"
#include "codes.h"
#include "device_file.h"
#include "extent_walk.h"
#include "inode.h"
#include "memory.h"
#include "result_codes.h"
#include "semaphores.h"
#include "recoverable.h"
#include "recoverable_share.h"
#include "volume_access.h"
#include "volume_cache.h"

namespace jfs {
namespace {

// Contiguous blocks are read in one request of at most this many blocks.
constexpr std::uint32_t kBlocksPerRequest = 256;

constexpr WalkCodes kReadCodes{JTE_JFS_ERROR, JTE_FILE_OVERWRITTEN, JTE_FILE_OVERWRITTEN, JTE_JFS_ERROR,
                               JTE_JFS_ERROR};
constexpr WalkCodes kCopyCodes{JTE_FILE_OVERWRITTEN, JTE_FILE_OVERWRITTEN, JTE_FILE_OVERWRITTEN,
                               JTE_FILE_OVERWRITTEN, JTE_FILE_OVERWRITTEN};

std::uint32_t ReadBlocks(VolumeContext* volume, std::uint64_t block, std::uint32_t count, std::uint8_t* into) {
    auto at = BlockAddress(volume, block);
    if (!at) return JTE_FILE_OVERWRITTEN;
    return volume->readSectors(volume, *at, count * volume->blockSize, into, 0);
}

// Checks every block of [block, block + count) and gives how many lead off plausibly.
std::uint32_t PlausibleRun(const VolumeContext* volume, std::uint64_t block, std::uint32_t count) {
    std::uint32_t good = 0;
    while (good < count && PlausibleDataBlock(volume, block + good)) ++good;
    return good;
}

// The address a root whose entries were all released still holds in its first entry.
std::uint64_t ReleasedRootAddress(const XtreeNode& root) {
    auto first = root.entry(XtreeNode::kFirstEntry);
    return first ? first->address : 0;
}

// A hole that goes out as zeros is taken this many blocks at a time: counted, posted and
// checked against the cancel flag per batch. Into a regular file a hole costs nothing
// and goes in one step, however large a damaged size makes it.
constexpr std::uint64_t kZeroedHoleBatch = 256;

// What JFSReadAll carries from block to block.
struct CopyState {
    VolumeContext* volume;
    std::uint32_t semaphore;
    platform::CopyOutput output;
    std::uint64_t bytesLeft;
    std::uint64_t* blocksWritten;
    std::uint64_t nextBlock = 0;  // logical block the next write stands for
    bool finished = false;

    // Of `count` blocks, how many the copy takes and their bytes. A partial last block
    // ends the copy; when the size is a whole number of blocks and the tree goes on, one
    // more block is still taken (written empty and counted) before the copy ends.
    std::uint64_t take(std::uint64_t count, std::uint64_t& bytes) {
        const std::uint64_t size = volume->blockSize;
        const std::uint64_t whole = bytesLeft / size;
        if (count <= whole) {
            bytes = count * size;
            bytesLeft -= bytes;
            return count;
        }
        bytes = bytesLeft;
        bytesLeft = 0;
        finished = true;
        return whole + 1;
    }

    // Blocks of a run: each is counted and checked against the cancel flag on its own,
    // while the bytes go out in one write and the semaphore's counter takes the run's
    // blocks in one post.
    std::uint32_t emit(const std::uint8_t* blocks, std::uint32_t count) {
        std::uint64_t bytes = 0;
        std::uint32_t taken = 0;
        std::uint32_t result = NO_ERROR;
        for (; taken < count && !finished; ++taken) {
            if (platform::CancelRequested(volume->copyCancel)) {
                result = JTE_CANCELLED;
                break;
            }
            std::uint64_t blockBytes = 0;
            take(1, blockBytes);
            bytes += blockBytes;
        }
        if (semaphore != 0) platform::PostEventSem(semaphore, taken);
        *blocksWritten += taken;
        nextBlock += taken;
        if (std::uint32_t code = output.write(blocks, static_cast<std::size_t>(bytes))) return code;
        if (result == NO_ERROR && finished) return kStopWalk;
        return result;
    }

    // The hole up to logical block `block`.
    std::uint32_t holeUntil(std::uint64_t block) {
        while (nextBlock < block && !finished) {
            if (platform::CancelRequested(volume->copyCancel)) return JTE_CANCELLED;
            std::uint64_t bytes = 0;
            std::uint64_t batch = output.sparse() ? block - nextBlock : std::min(block - nextBlock, kZeroedHoleBatch);
            std::uint64_t taken = take(batch, bytes);
            if (semaphore != 0) platform::PostEventSem(semaphore, taken);
            *blocksWritten += taken;
            nextBlock += taken;
            if (std::uint32_t code = output.hole(bytes)) return code;
        }
        return NO_ERROR;
    }
};

// Reads `count` blocks from `block` into `into`; when the run cannot be read in one
// request, block by block up to the first that fails, whose code is returned with
// `read` telling how many came before it.
std::uint32_t ReadRunOrItsHead(VolumeContext* volume, std::uint64_t block, std::uint32_t count, std::uint8_t* into,
                               std::uint32_t& read) {
    read = 0;
    std::uint32_t code = ReadBlocks(volume, block, count, into);
    if (code == NO_ERROR) {
        read = count;
        return NO_ERROR;
    }
    if (count == 1) return code;
    for (; read < count; ++read) {
        code = ReadBlocks(volume, block + read, 1, into + std::uint64_t{read} * volume->blockSize);
        if (code != NO_ERROR) return code;
    }
    return NO_ERROR;
}

}  // namespace

std::uint32_t ReadFileBlocks(VolumeContext* volume, BlockRequest& request, const std::uint8_t* inodeImage) {
    const std::uint32_t wanted = request.count;
    request.count = 0;
    auto root = XtreeNode::Open(TreeRootOf(platform::ByteView(inodeImage, kInodeSize)));
    if (!root) return JTE_FILE_OVERWRITTEN;
    const std::uint32_t blockSize = volume->blockSize;
    if (root->nextIndex() <= XtreeNode::kFirstEntry) {
        if (!root->leaf()) return JTE_INTERNAL_ERROR;
        std::uint64_t address = ReleasedRootAddress(*root);
        if (address == 0) return JTE_UNABLE;
        if (wanted == 0) return NO_ERROR;
        // Whichever block is asked for, this one block is all that is left.
        if (std::uint32_t code = ReadBlocks(volume, address, 1, request.destination)) return code;
        request.count = 1;
        return NO_ERROR;
    }

    std::uint32_t delivered = 0;
    auto place = [&](const Xad& xad) -> std::uint32_t {
        std::uint64_t position = request.first + delivered;
        std::uint64_t end = request.first + wanted;
        if (xad.offset + xad.length <= position) return NO_ERROR;  // before what is wanted
        if (xad.offset >= end) return kStopWalk;
        if (xad.offset > position) {  // a hole
            std::uint64_t holeBlocks = xad.offset - position;
            std::memset(request.destination + std::uint64_t{delivered} * blockSize, 0, holeBlocks * blockSize);
            delivered += static_cast<std::uint32_t>(holeBlocks);
            position = xad.offset;
        }
        std::uint64_t block = xad.address + (position - xad.offset);
        std::uint64_t remaining = std::min(xad.offset + xad.length, end) - position;
        while (remaining > 0) {
            std::uint32_t run = static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, kBlocksPerRequest));
            std::uint32_t good = PlausibleRun(volume, block, run);
            if (good == 0) return JTE_FILE_OVERWRITTEN;
            std::uint32_t read = 0;
            std::uint32_t failed = ReadRunOrItsHead(volume, block, good,
                                                    request.destination + std::uint64_t{delivered} * blockSize, read);
            delivered += read;
            if (failed != NO_ERROR) return failed;
            if (good < run) return JTE_FILE_OVERWRITTEN;
            block += good;
            remaining -= good;
        }
        return delivered == wanted ? kStopWalk : NO_ERROR;
    };
    std::uint32_t code = WalkLeaves(volume, *root, kReadCodes, place);
    if (code == NO_ERROR && delivered < wanted) {  // the file ends in a hole
        std::memset(request.destination + std::uint64_t{delivered} * blockSize, 0,
                    std::uint64_t{wanted - delivered} * blockSize);
        delivered = wanted;
    }
    request.count = delivered;
    return code;
}

namespace {

// The blocks of a file that a read wants only a part of (its first and its last), read
// whole into a buffer the context keeps, one call at a time: most reads of a scan's files
// are one short block, and a buffer allocated for each costs as much as the read.
class PartialBlocks {
public:
    explicit PartialBlocks(VolumeContext* volume) : cache_(CacheOf(volume)), blockSize_(volume->blockSize) {}

    // Copies `count` bytes from byte `from` of the block `read` fills into `into`; false
    // when the block cannot be read (`read`'s code) or memory is short (`code` says so).
    template <typename ReadBlock>
    bool copy(ReadBlock read, std::uint32_t from, std::uint32_t count, std::uint8_t* into, std::uint32_t& code) {
        std::unique_lock<std::mutex> hold;
        if (cache_) hold = std::unique_lock<std::mutex>(cache_->partialBlockLock);
        unsigned char* whole = (cache_ ? cache_->partialBlock : own_).get(blockSize_);
        if (whole == nullptr) {
            code = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        if (!read(whole)) return false;
        std::memcpy(into, whole + from, count);
        return true;
    }

private:
    std::shared_ptr<VolumeCache> cache_;  // null when memory is short: then a buffer of its own
    BounceBuffer own_;
    std::uint32_t blockSize_;
};

// A fast link's target, kept in its inode image: the link's data as the volume gives it.
platform::ByteView FastLinkTarget(const std::uint8_t* image, const Dinode& dinode) {
    return platform::ByteView(image + Dinode::kFastLinkAt, static_cast<std::size_t>(dinode.size));
}

}  // namespace

std::uint32_t Read(VolumeContext* volume, std::uint32_t inode, std::uint64_t offset, void* buffer,
                   std::uint32_t* length) {
    if (length == nullptr) return ERROR_INVALID_PARAMETER;
    platform::Block image(kInodeSize);
    if (!image.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    if (std::uint32_t code = ReadInode(volume, inode, image.data())) {
        *length = 0;
        return code;
    }
    Dinode dinode = *DecodeDinode(platform::ByteView(image.data(), kInodeSize));
    if (dinode.number != inode) return JTE_FILE_OVERWRITTEN;
    if (dinode.isDirectory()) {
        *length = 0;
        return JTE_INTERNAL_ERROR;
    }
    if (!SizeFitsXtree(dinode.size, volume->l2BlockSize)) {
        *length = 0;
        return JTE_SIZE_IMPOSSIBLE;
    }
    const std::uint32_t blockSize = volume->blockSize;
    if (offset >= dinode.size) {
        *length = 0;
        return NO_ERROR;
    }
    std::uint32_t total = static_cast<std::uint32_t>(std::min<std::uint64_t>(*length, dinode.size - offset));
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (dinode.isFastSymbolicLink()) {
        std::memcpy(out, FastLinkTarget(image.data(), dinode).data() + offset, total);
        *length = total;
        return NO_ERROR;
    }
    std::uint64_t block = offset >> volume->l2BlockSize;
    std::uint32_t headOffset = static_cast<std::uint32_t>(offset % blockSize);
    std::uint32_t placed = 0;
    std::uint32_t code = NO_ERROR;

    auto readInto = [&](std::uint64_t first, std::uint32_t count, std::uint8_t* into) {
        BlockRequest request{first, count, inode, into};
        code = ReadFileBlocks(volume, request, image.data());
        return request.count;
    };
    PartialBlocks partial(volume);
    auto partOfBlock = [&](std::uint64_t at, std::uint32_t from, std::uint32_t count, std::uint8_t* into) {
        return partial.copy([&](std::uint8_t* whole) { return readInto(at, 1, whole) == 1; }, from, count, into, code);
    };
    if (headOffset != 0) {
        std::uint32_t head = std::min(total, blockSize - headOffset);
        if (!partOfBlock(block, headOffset, head, out)) {
            *length = 0;
            return code;
        }
        placed = head;
        ++block;
    }
    std::uint32_t middle = (total - placed) >> volume->l2BlockSize;
    if (middle != 0) {
        std::uint32_t got = readInto(block, middle, out + placed);
        placed += got * blockSize;
        if (got < middle) {
            *length = placed;
            return code;
        }
        block += middle;
    }
    std::uint32_t tail = (total - placed) % blockSize;
    if (tail != 0 && partOfBlock(block, 0, tail, out + placed)) placed += tail;
    *length = placed;
    return code;
}

std::uint32_t ReadAll(VolumeContext* volume, std::uint32_t eventSemaphore, std::uint32_t outputFile,
                      std::uint32_t inode, std::uint64_t* blocksWritten, bool partial) {
    std::uint64_t ignored = 0;
    if (blocksWritten == nullptr) blocksWritten = &ignored;
    const std::uint32_t blockSize = volume->blockSize;
    platform::Block image(kInodeSize);
    if (!image.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    if (std::uint32_t code = ReadInode(volume, inode, image.data())) return code;
    Dinode dinode = *DecodeDinode(platform::ByteView(image.data(), kInodeSize));
    if (dinode.isDirectory()) return JTE_INODE_NOT_FOUND;
    *blocksWritten = 0;
    // Refused before anything is written: an output this size would be all holes.
    if (!SizeFitsXtree(dinode.size, volume->l2BlockSize)) return JTE_SIZE_IMPOSSIBLE;
    if (dinode.size == 0) return NO_ERROR;  // nothing to find, nothing to write
    if (dinode.isFastSymbolicLink()) {
        const platform::ByteView target = FastLinkTarget(image.data(), dinode);
        platform::CopyOutput output(static_cast<int>(outputFile));
        if (std::uint32_t code = output.write(target.data(), target.size())) return code;
        return output.finish();
    }
    // Blocks of a deleted file the map gives to another file now are refused, or zeros in
    // a partial copy; a map that cannot be read leaves the copy as it always was.
    std::vector<readers::BlockRange> taken;
    if (dinode.linkCount == 0 && FindTakenBlocks(volume, image.data(), taken) != NO_ERROR) taken.clear();
    if (!partial && !taken.empty()) return JTE_FILE_OVERWRITTEN;
    // Runs are read up to kBlocksPerRequest blocks at a time; a small file needs less room.
    const std::uint32_t perRequest = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(kBlocksPerRequest, dinode.size / blockSize + 2));
    platform::PageBuffer run(std::size_t{perRequest} * blockSize);
    if (!run.ok()) return ERROR_NOT_ENOUGH_MEMORY;

    auto root = XtreeNode::Open(TreeRootOf(platform::ByteView(image.data(), kInodeSize)));
    if (!root) return JTE_FILE_OVERWRITTEN;
    CopyState copy{volume, eventSemaphore, platform::CopyOutput(static_cast<int>(outputFile)), dinode.size,
                   blocksWritten};
    if (root->nextIndex() <= XtreeNode::kFirstEntry) {
        std::uint64_t address = ReleasedRootAddress(*root);
        if (address == 0) return JTE_UNABLE;
        if (std::uint32_t code = ReadBlocks(volume, address, 1, run.data())) return code;
        if (eventSemaphore != 0) platform::PostEventSem(eventSemaphore);
        readers::ZeroTakenBlocks(taken, 0, 1, run.data(), blockSize);
        std::uint32_t length = static_cast<std::uint32_t>(std::min<std::uint64_t>(dinode.size, blockSize));
        if (std::uint32_t code = copy.output.write(run.data(), length)) return code;
        ++*blocksWritten;
        return NO_ERROR;
    }

    auto copyExtent = [&](const Xad& xad) -> std::uint32_t {
        if (xad.offset < copy.nextBlock) return JTE_FILE_OVERWRITTEN;  // entries out of order
        if (std::uint32_t code = copy.holeUntil(xad.offset)) return code;
        if (copy.finished) return kStopWalk;
        for (std::uint64_t done = 0; done < xad.length;) {
            std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(xad.length - done, perRequest));
            std::uint64_t block = xad.address + done;
            std::uint32_t good = PlausibleRun(volume, block, count);
            if (good == 0) return JTE_FILE_OVERWRITTEN;
            std::uint32_t read = 0;
            std::uint32_t failed = ReadRunOrItsHead(volume, block, good, run.data(), read);
            readers::ZeroTakenBlocks(taken, xad.offset + done, read, run.data(), blockSize);
            // What was read goes out before a failure is reported.
            if (std::uint32_t code = copy.emit(run.data(), read)) return code;
            if (failed != NO_ERROR) return failed;
            if (good < count) return JTE_FILE_OVERWRITTEN;
            done += good;
        }
        return NO_ERROR;
    };
    std::uint32_t code = WalkLeaves(volume, *root, kCopyCodes, copyExtent);
    // The file may end in a hole; what was skipped of one before a failure counts too.
    if (code == NO_ERROR && !copy.finished && copy.bytesLeft > 0)
        code = copy.holeUntil(copy.nextBlock + platform::CeilDiv(copy.bytesLeft, blockSize));
    std::uint32_t finished = copy.output.finish();
    return code != NO_ERROR ? code : finished;
}

}  // namespace jfs
