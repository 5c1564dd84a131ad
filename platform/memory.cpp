#include "memory.h"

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

}  // namespace platform
