/*
 * Finds a plug-in library, loads it with dlopen and looks up its functions by number. LoadModule
 * tries the directory of the calling library first, then a private folder below it, then the
 * loader's own search path. QueryProcAddr then reads the ordinal table that the loaded module
 * exports. No handle is closed here, so entry points taken from a table stay callable.
 */
#include "module.h"

#include <dlfcn.h>

#include <string>

#include "reader_plugin.h"
#include "result_codes.h"

namespace platform {
namespace {

// dladdr names the library that contains the address. The result keeps its trailing slash so a
// file name can be appended directly: "/usr/lib/a.so" gives "/usr/lib/". A path without a slash,
// or an address that belongs to no library, gives an empty string, and LoadModule then skips both
// directory attempts.
std::string DirectoryOf(const void* anchor) {
    Dl_info info {};
    if (anchor == nullptr || dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::uint32_t LoadModule(const char* fileName, const void* anchor, ModuleHandle& module,
                         std::string& failedName, const char* privateFolder) {
    module = nullptr;
    std::string directory = DirectoryOf(anchor);
    // RTLD_NOW makes a library with unresolved symbols fail here and not at a later call;
    // RTLD_LOCAL keeps the equal export names of several plug-ins from resolving to one another.
    if (!directory.empty()) module = dlopen((directory + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr && !directory.empty() && privateFolder != nullptr)
        module = dlopen((directory + privateFolder + '/' + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    // A name without a slash makes dlopen use its default search path.
    if (module == nullptr) module = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr) return NO_ERROR;
    failedName = fileName;
    return ERROR_FILE_NOT_FOUND;
}

EntryPoint QueryProcAddr(ModuleHandle module, std::uint32_t ordinal) {
    if (module == nullptr || ordinal == 0) return nullptr;
    const auto* table = static_cast<const ModuleOrdinal*>(dlsym(module, MODULE_ORDINAL_TABLE_SYMBOL));
    if (table == nullptr) return nullptr;
    // Tables are short; the bound guards against a table that lost its terminator.
    constexpr int kMaxOrdinals = 256;
    // Ordinal 0 ends the table, which is why a request for ordinal 0 is refused above. If an
    // ordinal is listed twice, the first row wins.
    for (int i = 0; i < kMaxOrdinals && table[i].ordinal != 0; ++i)
        if (table[i].ordinal == ordinal) return table[i].entry;
    return nullptr;
}

}  // namespace platform
