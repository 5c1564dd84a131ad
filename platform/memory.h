// Zero-filled blocks for the library and the readers. A failure is reported once,
// here, with the size and code; the caller then returns 8 (not enough memory).
#pragma once

#include <cstddef>

namespace platform {

void* AllocBlock(std::size_t size);
void FreeBlock(void* block);

}  // namespace platform
