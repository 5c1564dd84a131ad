// The rescue program's command line: the source first, then options in any order, in
// their own forms ("/I=5", "/D", "/CP866", "-U=*": a letter in either case after "/" or
// "-", its value from the fourth character) or in the GNU forms ("--inode=5", "--help",
// "--partition 5", "--" before a source that begins with "-").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rescue.h"

namespace rescue {

constexpr int kExitDone = 0;
constexpr int kExitFailure = 1;     // also a bad option value
constexpr int kExitBadOption = 2;   // an unknown option or an argument that is none
constexpr int kExitIncomplete = 3;  // the run ended, but something was not rescued whole

struct CommandLine {
    std::optional<std::string> source;
    bool help = false;
    bool version = false;
    // The partition of a disk to read, numbered as the kernel numbers a disk's partitions
    // (1 to 4 the primary table's slots, 5 on the logical ones, a GPT entry's number).
    std::optional<std::uint32_t> partition;
    // What the program's own options echo while they are read ("Opt G: ...", "Remounting...."),
    // printed after the title and the source.
    std::vector<std::string> echoes;
};

struct ParseResult {
    int exitCode = -1;  // -1: go on
    std::string error;  // the line for standard error when the run ends here
};

ParseResult ParseCommandLine(int argc, char** argv, RescueSettings& settings, CommandLine& line);

// The usage text: the program's own lines, then the lines of the forms this platform adds.
const std::vector<const char*>& UsageLines();

}  // namespace rescue
