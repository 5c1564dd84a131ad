// nalo --list [--recovery] [--format=csv|json|body] [--partition N] VOLUME: the scan
// without a window, read by the one parser of nalo's command line.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"

namespace nalo {

struct ListCommandLine {
    bool help = false;
    bool version = false;
    bool recovery = false;
    bool deep = false;
    ListFormat format = ListFormat::Csv;
    std::string volume;
    std::optional<std::uint32_t> partition;
    std::string error;  // not empty: the line was wrong
};

// Whether the arguments (without the program name) ask for a listing.
bool IsListCommandLine(const std::vector<std::string>& arguments);
ListCommandLine ParseListCommandLine(const std::vector<std::string>& arguments);

}  // namespace nalo
