// nalofs VOLUME MOUNTPOINT [options]: the volume's live tree and its deleted files as a
// read-only file system over FUSE, for any program to browse and copy from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nalofs {

struct NalofsCommandLine {
    bool help = false;
    bool version = false;
    bool deep = false;                     // the deep scan for deleted files (JFS)
    std::string volume;
    std::optional<std::uint32_t> partition;  // --partition N of a whole-disk VOLUME (lsblk's numbers)
    std::string mountPoint;
    std::vector<std::string> fuseOptions;  // handed to FUSE as they came (-f, -d, -s, -o ...)
    std::string error;                     // not empty: the line was wrong
};

NalofsCommandLine ParseNalofsCommandLine(const std::vector<std::string>& arguments);
std::string NalofsUsageText();
std::string NalofsVersionText();

// The arguments without the program name; the process's exit code.
int RunNalofs(const std::vector<std::string>& arguments);

}  // namespace nalofs
