// nalo --list [--recovery] [--format=csv|json|body] VOLUME: the scan without a window.
#pragma once

#include <string>
#include <vector>

#include "list_export.h"

namespace nalo {

struct ListCommandLine {
    bool help = false;
    bool recovery = false;
    ListFormat format = ListFormat::Csv;
    std::string volume;
    std::string error;  // not empty: the line was wrong
};

// Whether the arguments (without the program name) ask for a listing.
bool IsListCommandLine(const std::vector<std::string>& arguments);
ListCommandLine ParseListCommandLine(const std::vector<std::string>& arguments);

}  // namespace nalo
