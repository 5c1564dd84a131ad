// nalo's command line: [--recovery] [VOLUME], --help, and --screenshot FILE for the
// picture of the window the project's documentation and tests take.
#pragma once

#include <string>
#include <vector>

namespace nalo {

struct CommandLine {
    bool help = false;
    bool recovery = false;
    std::string volume;      // empty: start without a volume
    std::string screenshot;  // empty: none
    bool hasPlatformOption = false;  // Qt's -platform was given
    std::string error;       // not empty: the line was wrong
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
std::string UsageText();

}  // namespace nalo
