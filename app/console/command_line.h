// nalo's command line, one parser for the window and the listing:
//   nalo [--recovery] [--deep] [--partition N] [VOLUME]
//   nalo --list [--recovery] [--deep] [--format=csv|json|body] [--partition N] VOLUME
//   nalo --extract DIR [--recovery] [--deep] [--only PATTERN] [--partition N] VOLUME
//   nalo --help | --version
// and, for the pictures the project's documentation and tests take, --screenshot FILE
// (with --view NAME, the viewers too). Qt's own options (-platform, -display, ...) are
// known, so that they pass to QApplication. A new option is one row of the option table
// in command_line.cpp and a field here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "list_export.h"

namespace nalo {

// What nalo ends with.
enum ExitCode : int {
    kExitSuccess = 0,
    kExitFailure = 1,  // a volume could not be read, a listing not written
    kExitUsage = 2,    // a wrong command line; the usage follows the message on stderr
};

struct CommandLine {
    bool help = false;
    bool version = false;
    bool list = false;       // --list: write the listing to standard output, no window
    bool recovery = false;
    ListFormat format = ListFormat::Csv;
    std::string volume;      // empty: start without a volume
    std::optional<std::uint32_t> partition;  // --partition N of a whole-disk VOLUME (lsblk's numbers)
    std::string extract;     // --extract DIR: copy what the list holds into DIR, no window
    bool deep = false;       // --deep: the deep scan for deleted files (JFS)
    std::string only;        // with --extract: a shell pattern of the names (or paths) to copy
    std::string screenshot;  // empty: none
    std::string view;        // a file to select and show in the viewers once the scan ended
    bool hasPlatformOption = false;  // Qt's -platform was given
    std::string error;       // not empty: the line was wrong
};

// `arguments` without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
std::string UsageText();
// "nalo VERSION": the suite's one version.
std::string VersionText();

// The fields every console job's line takes from the one parse.
template <typename Line>
void TakeCommonFields(const CommandLine& parsed, Line& line) {
    line.help = parsed.help;
    line.version = parsed.version;
    line.recovery = parsed.recovery;
    line.deep = parsed.deep;
    line.volume = parsed.volume;
    line.partition = parsed.partition;
    line.error = parsed.error;
}

}  // namespace nalo
