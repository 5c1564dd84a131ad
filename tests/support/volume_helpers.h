// Reading a volume through the library's exports the way the application does: batches
// of 16 entries, whole files into a descriptor.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "digest.h"
#include "tessel.h"

namespace testing_support {

// A context that is closed when it goes out of scope.
struct OpenVolume {
    OpenVolume() : volume(std::make_unique<VolumeContext>()) {}
    ~OpenVolume() { JFSClose(volume.get()); }
    VolumeContext* get() { return volume.get(); }
    std::uint32_t open(const std::string& path) { return JFSOpen(path.c_str(), volume.get()); }
    std::unique_ptr<VolumeContext> volume;
};

struct CopyResult {
    std::uint32_t code = 0;
    std::uint64_t blocks = 0;
    std::vector<std::uint8_t> bytes;
};

// JFSReadAll into an anonymous file, then the bytes it holds.
// flags: JFSReadAll's reserved word (JFSREADALL_PARTIAL).
CopyResult ReadWholeFile(VolumeContext* volume, std::uint32_t inode, std::uint32_t eventSemaphore = 0,
                         std::uint32_t flags = 0);

// Every entry of a directory, in batches (of 16, as the application lists) with skip.
std::vector<FileEntry> ListDirectory(VolumeContext* volume, std::uint32_t inode, std::uint32_t all,
                                     std::uint32_t* code = nullptr, std::uint32_t batchSize = 16);

// Every inode JFSFind reports from inode 2 on, in batches of 16.
std::vector<FileEntry> FindAll(VolumeContext* volume, std::uint32_t all, std::uint32_t* code = nullptr);

}  // namespace testing_support
