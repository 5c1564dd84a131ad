/*
 * Opens a volume in a fixed order: allocate the binding, learn the file-system name, let the
 * ReaderSource bind the entry points, open the device unless the reader does, then call the
 * reader's open. Each step relies on what the earlier ones left in the context.
 */
#include "front_end.h"

#include <cstring>

#include "devices.h"
#include "fs_query.h"
#include "memory.h"
#include "tessel.h"

namespace tessel {
namespace {

std::uint32_t FileSystemOf(const char* drive, const VolumeContext* volume, const ReaderSource& source,
                           std::string& name) {
    // A chosen partition already carries its name, so the platform is not asked. strnlen bounds
    // the copy in case the name fills its field.
    if (IsPartitionChosen(volume->partition)) {
        if (volume->partition.diskNumber == 0 && drive == nullptr) return ERROR_INVALID_DRIVE;
        const char* stored = volume->partition.fileSystemName;
        name.assign(stored, strnlen(stored, sizeof volume->partition.fileSystemName));
        return NO_ERROR;
    }
    if (drive == nullptr) return source.queryFailureCode ? source.queryFailureCode : ERROR_INVALID_DRIVE;
    std::uint32_t code = platform::QueryFileSystem(drive, name);
    if (code != NO_ERROR) return source.queryFailureCode ? source.queryFailureCode : code;
    // A remote file system has no sectors to read, so it is refused whatever queryFailureCode
    // says.
    if (name == platform::kRemoteFileSystem) return JTE_FILE_UNKNOWNFS;
    return NO_ERROR;
}

void ReleaseBinding(VolumeContext* volume) {
    platform::FreeBlock(volume->binding);
    volume->binding = nullptr;
}

}  // namespace

const char* ReaderModuleFor(const std::string& fileSystem) {
    // Only the start of the name counts, in upper case: "JFS2" would match, "jfs" would not.
    if (fileSystem.compare(0, 4, "NTFS") == 0) return "libntfsnalo.so";
    if (fileSystem.compare(0, 3, "JFS") == 0) return "libjfsnalo.so";
    return nullptr;
}

std::uint32_t OpenVolume(const char* drive, VolumeContext* volume, const ReaderSource& source) {
    if (volume == nullptr) return ERROR_INVALID_PARAMETER;
    if (volume->binding != nullptr) return ERROR_INVALID_PARAMETER;  // still open: JFSClose it first
    volume->binding = static_cast<ReaderBinding*>(platform::AllocBlock(sizeof(ReaderBinding)));
    if (volume->binding == nullptr) return ERROR_NOT_ENOUGH_MEMORY;

    std::string fileSystem;
    if (std::uint32_t code = FileSystemOf(drive, volume, source, fileSystem)) {
        ReleaseBinding(volume);
        return code;
    }
    if (std::uint32_t code = source.bind(fileSystem, *volume->binding)) {
        ReleaseBinding(volume);
        return code;
    }
    volume->readSectors = ReadVolume;
    // Opening here as well would open the device twice for readers whose open does it.
    if (!source.readerOpensDevice) {
        std::uint32_t bytesPerSector = 0;
        if (std::uint32_t code = OpenDevice(drive, volume, &bytesPerSector)) return code;
    }
    return volume->binding->open(drive, volume);
}

}  // namespace tessel
