// The rescue program's state for one run: its settings, its own access to the volume,
// the aggregate's geometry and the name conversion. Every step of the program works on
// one Rescue.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "device_file.h"
#include "found_inodes.h"
#include "unicode_conversion.h"

namespace rescue {

struct RescueSettings {
    std::uint32_t startInode = 2;
    std::uint8_t printOnly = 0;
    std::uint32_t levelLimit = 0;
    std::uint8_t remountOnly = 0;
    std::int32_t searchDirs = 0;
    std::uint8_t searchAll = 0;
    std::uint8_t listAll = 0;
    std::uint32_t undelete = 0;
    std::int32_t undeleteParent = 2;
    bool namesFromLog = false;  // /N: restored files take the names the volume still holds
    bool deepSearch = false;    // --deep: /U=* restores the inodes found in free space too
    std::optional<std::string> getPath;
    std::optional<std::string> imageFile;
    std::string extraCodepage = "IBM-1251";
    bool secondCopyFirst = false;
    bool outputGiven = false;
    std::string outputDir;
};

struct AggregateGeometry {
    std::int32_t blockSize = 0;
    std::int16_t l2BlockSize = 0;
    std::uint64_t totalBlocks = 0;  // 512-byte units
    bool manualGeometry = false;
    std::uint32_t superblockFlags = 0;  // tells the directory leaf layout
    std::uint32_t inlineLogBlocks = 0;  // the inline log, which names deleted files
    std::uint64_t inlineLogAt = 0;      // its first block
};

// Reads a byte range of the source; tests put a device of their own here.
using DeviceReader = std::function<platform::ReadResult(std::uint64_t offset, void* buffer, std::size_t length)>;

struct SourceDevice {
    int fd = -1;
    std::uint64_t partitionStart = 0;  // sectors; the partition chosen on a physical disk
    bool physicalDisk = false;
    bool blockDevice = false;          // a drive: requests beyond its end are refused with 87
    DeviceReader read;                 // when empty, the descriptor is read
};

// What the lookups of inodes through the inode map read already (a volume read never
// changes): the fileset inode, where each IAG found lies, and the last IAG page read.
struct MapCache {
    std::vector<std::uint8_t> filesetInode;  // empty until read whole
    std::map<std::uint32_t, std::uint64_t> iagAddresses;
    std::optional<std::uint64_t> iagPageAt;
    std::vector<std::uint8_t> iagPage;
};

struct Rescue {
    RescueSettings settings;
    AggregateGeometry geometry;
    SourceDevice device;
    std::FILE* in = stdin;
    std::string localCodepage;
    platform::ConversionObject conversion = nullptr;
    std::uint32_t depth = 0;
    std::uint32_t referenceStamp = 0;
    std::uint32_t referenceFileset = 0;
    std::string nameBuffer;
    std::string outputFolder;  // relative to the current directory; empty: the directory itself
    std::uint32_t damageCounter = 0;
    std::uint32_t failures = 0;                // files or directories not rescued whole
    std::vector<std::string> failed;           // what they were, the first of them, for the run's end
    std::set<std::uint32_t> directoriesOnPath;  // of the directory being rescued, from the start
    std::set<std::uint32_t> directoriesDone;    // rescued already: a damaged slot may name one again
    // What the one scan of the volume found so far: the byte position of each inode
    // extent, by the number of its first inode; the step it goes on from.
    std::map<std::uint32_t, std::uint64_t> scannedExtents;
    std::uint64_t scanResumesAt = 1;
    bool volumeScanned = false;
    std::optional<std::uint32_t> lastNotFound;  // reported once, as asking again costs nothing
    // What the deep search found: inodes of extents the map released, by number (their byte
    // positions), and the names the removed folders' own trees give.
    std::map<std::uint32_t, std::uint64_t> freedInodes;
    std::map<std::uint32_t, jfs::TreeName> treeNames;
    std::vector<std::uint8_t> copyBuffer;  // the runs of the file being copied
    MapCache map;
};

// Counts one thing not rescued whole and keeps what it was, for the lines that end the run.
inline void CountFailure(Rescue& r, std::string what) {
    constexpr std::size_t kMostNamed = 20;
    ++r.failures;
    if (r.failed.size() < kMostNamed) r.failed.push_back(std::move(what));
}

// Byte address of an aggregate block.
inline std::uint64_t BlockAt(const Rescue& r, std::uint64_t block) { return block << r.geometry.l2BlockSize; }

// A line on standard error, after what standard output holds so far, so that both keep
// their order in one log.
void ErrorLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Aggregate blocks of the volume; totalBlocks counts 512-byte units.
inline std::uint64_t VolumeBlocks(const Rescue& r) {
    int shift = r.geometry.l2BlockSize - 9;
    return shift > 0 ? r.geometry.totalBlocks >> shift : r.geometry.totalBlocks;
}

}  // namespace rescue
