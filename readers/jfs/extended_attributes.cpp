/*
 * Fetches the inode image, checks its attribute descriptor, then copies the list from the image's
 * inline area or, block by block, from the one extent it names. The limits are checked before the
 * caller's buffer is touched. Only a code is returned, not the list's length.
 */
#include "extended_attributes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "inode.h"
#include "memory.h"
#include "result_codes.h"
#include "tessel.h"
#include "volume_access.h"

namespace jfs {

static_assert(kMaxEaSize <= JFSREADEA_MAX_BYTES, "a list JFSReadEA copies fits the room callers are told of");

std::uint32_t ReadEA(VolumeContext* volume, std::uint32_t inode, void* buffer) {
    platform::Block image(kInodeSize);
    if (!image.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    if (std::uint32_t code = ReadInode(volume, inode, image.data())) return code;
    Dinode d = *DecodeDinode(platform::ByteView(image.data(), kInodeSize));
    if (d.number != inode) return JTE_FILE_OVERWRITTEN;
    const DataDescriptor& ea = d.ea;
    // An inode without a list gets the same code as one with an impossible size or extent length.
    if (ea.size == 0 || ea.size > kMaxEaSize || ea.extent.length > kMaxEaBlocks) return JTE_FILE_OVERWRITTEN;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t result = NO_ERROR;
    if (ea.flag == DataDescriptor::kInline) {
        // The inline area holds 128 bytes; a larger size there is a damaged descriptor.
        if (ea.size > Dinode::kInlineEaSize) return JTE_FILE_OVERWRITTEN;
        std::memcpy(out, image.data() + Dinode::kInlineEaAt, ea.size);
    } else if (ea.flag == DataDescriptor::kExtent) {
        if (ea.extent.address == 0) return JTE_UNABLE;
        const std::uint32_t blockSize = volume->blockSize;
        platform::Block block(blockSize);
        if (!block.ok()) return ERROR_NOT_ENOUGH_MEMORY;
        // Stops at the extent's end or once the size is covered, whichever comes first.
        for (std::uint32_t i = 0; i < ea.extent.length && std::uint64_t{i} * blockSize < ea.size; ++i) {
            auto at = BlockAddress(volume, ea.extent.address + i);
            if (!at) return JTE_FILE_OVERWRITTEN;
            // Blocks copied before a failed read stay in the buffer.
            if ((result = volume->readSectors(volume, *at, blockSize, block.data(), 0)) != NO_ERROR) break;
            // With 4096-byte blocks, a 5000-byte list takes 4096 bytes, then 904.
            std::uint32_t take = std::min(blockSize, ea.size - i * blockSize);
            std::memcpy(out + std::uint64_t{i} * blockSize, block.data(), take);
        }
    } else {
        return JTE_FILE_OVERWRITTEN;
    }
    std::fflush(stdout);
    return result;
}

}  // namespace jfs
