// What tessel and fstessel share: opening a volume and binding its reader. They differ
// only in where the reader's entry points come from and in how a failed file-system
// query is reported.
#pragma once

#include <cstdint>
#include <string>

#include "volume_records.h"

namespace tessel {

struct ReaderSource {
    // Fills the binding's seven entry points for the named file system; 0 or a code.
    std::uint32_t (*bind)(const std::string& fileSystem, ReaderBinding& binding);
    // Code for a file-system query that failed; 0 passes the platform's code through.
    std::uint32_t queryFailureCode;
    // The bound reader's open opens the device itself.
    bool readerOpensDevice;
};

// The module file name of the reader for a file-system name ("NTFS..." or "JFS..."),
// or nullptr when no reader handles it.
const char* ReaderModuleFor(const std::string& fileSystem);

std::uint32_t OpenVolume(const char* drive, VolumeContext* volume, const ReaderSource& source);

}  // namespace tessel
