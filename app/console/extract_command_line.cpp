/*
 * Turns the argument list into the extraction's own settings by running the general parser and
 * copying what applies, and tests file names against the pattern the user gave.
 */
#include "extract_command_line.h"

#include <fnmatch.h>

#include "command_line.h"

namespace nalo {

bool IsExtractCommandLine(const std::vector<std::string>& arguments) {
    return !ParseCommandLine(arguments).extract.empty();
}

ExtractCommandLine ParseExtractCommandLine(const std::vector<std::string>& arguments) {
    CommandLine parsed = ParseCommandLine(arguments);
    ExtractCommandLine line;
    TakeCommonFields(parsed, line);
    line.destination = parsed.extract;
    line.only = parsed.only;
    // An error the parser has already reported is kept; help and version need no destination.
    if (line.error.empty() && line.destination.empty() && !line.help && !line.version)
        line.error = "not an --extract command line";
    return line;
}

bool MatchesOnly(const std::string& pattern, const std::string& folder, const std::string& name) {
    if (pattern.find('/') == std::string::npos) return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0;
}

}  // namespace nalo
