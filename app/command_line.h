// nalo's command line: [--recovery] [VOLUME], --help, and --screenshot FILE (with --view
// NAME, the viewers too) for the pictures the project's documentation and tests take.
#pragma once

#include <string>
#include <vector>

namespace nalo {

struct CommandLine {
    bool help = false;
    bool recovery = false;
    std::string volume;      // empty: start without a volume
    std::string screenshot;  // empty: none
    std::string view;        // a file to select and show in the viewers once the scan ended
    bool hasPlatformOption = false;  // Qt's -platform was given
    std::string error;       // not empty: the line was wrong
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
std::string UsageText();

}  // namespace nalo
