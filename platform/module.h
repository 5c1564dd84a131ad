// Loading a module by file name and taking its entry points by ordinal.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using ModuleHandle = void*;
using EntryPoint = void (*)();

// Loads fileName from the directory of the module that holds `anchor` (an address
// inside the caller's own library), then from its private folder below that directory
// when one is named (an installed library keeps its plug-ins there), then from the
// default search path. On failure failedName receives the module's name and the code
// is 2. A module stays loaded.
std::uint32_t LoadModule(const char* fileName, const void* anchor, ModuleHandle& module,
                         std::string& failedName, const char* privateFolder = nullptr);

// The entry point the module lists under `ordinal` in its ordinal table, or nullptr.
EntryPoint QueryProcAddr(ModuleHandle module, std::uint32_t ordinal);

}  // namespace platform
