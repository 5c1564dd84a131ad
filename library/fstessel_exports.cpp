// fstessel: the readers are built into the library; no module is loaded.
#include <string>

#include "front_end.h"
#include "tessel.h"

namespace {

struct BuiltInReader {
    const char* moduleName;  // the plug-in this reader stands in for
    void (*bind)(ReaderBinding& binding);
};

// The readers compiled into this library. The JFS and NTFS readers join as they land.
constexpr BuiltInReader kBuiltInReaders[] = {
    {nullptr, nullptr},
};

std::uint32_t BindBuiltIn(const std::string& fileSystem, ReaderBinding& binding) {
    const char* moduleName = tessel::ReaderModuleFor(fileSystem);
    if (moduleName == nullptr) return JTE_FILE_UNKNOWNFS;
    for (const BuiltInReader& reader : kBuiltInReaders) {
        if (reader.moduleName != nullptr && std::string(reader.moduleName) == moduleName) {
            reader.bind(binding);
            return NO_ERROR;
        }
    }
    return JTE_FILE_UNKNOWNFS;
}

}  // namespace

extern "C" TESSEL_EXPORT uint32_t JFSOpen(const char* drive, VolumeContext* volume) {
    // A volume whose file system cannot be learnt is reported as "path not found".
    static const tessel::ReaderSource builtIn{BindBuiltIn, ERROR_PATH_NOT_FOUND};
    return tessel::OpenVolume(drive, volume, builtIn);
}
