// fstessel: the readers are built into the library; no module is loaded.
#include <string>

#include "devices.h"
#include "front_end.h"
#include "jfs_reader.h"
#include "ntfs_reader.h"
#include "tessel.h"

namespace {

// The built-in JFS reader opens the device itself and says nothing about superblocks.
uint32_t OpenBuiltInJfs(const char* drive, VolumeContext* volume) {
    uint32_t bytesPerSector = 0;
    if (uint32_t code = tessel::OpenDevice(drive, volume, &bytesPerSector)) return code;
    return jfs::Open(volume, jfs::OpenOptions{false, true});
}

void BindJfs(ReaderBinding& binding) {
    binding.open = OpenBuiltInJfs;
    jfs::BindEntries(binding);
}

uint32_t OpenBuiltInNtfs(const char* drive, VolumeContext* volume) {
    uint32_t bytesPerSector = 0;
    if (uint32_t code = tessel::OpenDevice(drive, volume, &bytesPerSector)) return code;
    return ntfs::Open(volume);
}

void BindNtfs(ReaderBinding& binding) {
    binding.open = OpenBuiltInNtfs;
    ntfs::BindEntries(binding);
}

struct BuiltInReader {
    const char* moduleName;  // the plug-in this reader stands in for
    void (*bind)(ReaderBinding& binding);
};

constexpr BuiltInReader kBuiltInReaders[] = {
    {"libjfsnalo.so", BindJfs},
    {"libntfsnalo.so", BindNtfs},
};

std::uint32_t BindBuiltIn(const std::string& fileSystem, ReaderBinding& binding) {
    const char* moduleName = tessel::ReaderModuleFor(fileSystem);
    if (moduleName == nullptr) return JTE_FILE_UNKNOWNFS;
    for (const BuiltInReader& reader : kBuiltInReaders) {
        if (std::string(reader.moduleName) == moduleName) {
            reader.bind(binding);
            return NO_ERROR;
        }
    }
    return JTE_FILE_UNKNOWNFS;
}

}  // namespace

extern "C" TESSEL_EXPORT uint32_t JFSOpen(const char* drive, VolumeContext* volume) {
    // A volume whose file system cannot be learnt is reported as "path not found".
    static const tessel::ReaderSource builtIn{BindBuiltIn, ERROR_PATH_NOT_FOUND, true};
    return tessel::OpenVolume(drive, volume, builtIn);
}
