/*
 * Obtains heap memory in two forms: blocks that calloc fills with zeros, and page-aligned buffers
 * whose contents are left unset. Both are released with free. A request for zero bytes is treated
 * as a failure, so a null pointer always means that there is no usable memory. Failures are
 * written to the diagnostics and nothing is thrown, which leaves the check to the caller.
 */
#include "memory.h"

#include <unistd.h>

#include <cstdlib>

#include "diagnostics.h"
#include "result_codes.h"

namespace platform {

void* AllocBlock(std::size_t size) {
    void* block = size == 0 ? nullptr : std::calloc(1, size);
    if (block == nullptr)
        Diagnostic("DosAllocMem error for %d bytes:  return code = %u\n", static_cast<int>(size),
                   size == 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

void FreeBlock(void* block) { std::free(block); }

namespace {

// Asked of the system once, on the first call, and kept. 4096 stands in when sysconf gives no
// positive answer, because posix_memalign needs a power of two as its alignment.
std::size_t PageSize() {
    static const std::size_t page = [] {
        long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
    }();
    return page;
}

}  // namespace

PageBuffer::PageBuffer(std::size_t size) {
    void* block = nullptr;
    // posix_memalign returns its error instead of setting errno. On failure the members keep their
    // defaults, null and 0, so ok() is false and the destructor's free does nothing.
    if (size != 0 && posix_memalign(&block, PageSize(), size) == 0) {
        data_ = static_cast<unsigned char*>(block);
        size_ = size;
        return;
    }
    Diagnostic("DosAllocMem error for %d bytes:  return code = %u\n", static_cast<int>(size),
               size == 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
}

PageBuffer::~PageBuffer() { std::free(data_); }

}  // namespace platform
