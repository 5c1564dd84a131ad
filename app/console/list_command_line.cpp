/*
 * Narrows the general parse of the arguments to what a listing needs; a line without --list is an
 * error unless it asks for help or the version, and an earlier error is kept.
 */
#include "list_command_line.h"

namespace nalo {

bool IsListCommandLine(const std::vector<std::string>& arguments) { return ParseCommandLine(arguments).list; }

ListCommandLine ParseListCommandLine(const std::vector<std::string>& arguments) {
    CommandLine parsed = ParseCommandLine(arguments);
    ListCommandLine line;
    TakeCommonFields(parsed, line);
    line.format = parsed.format;
    if (line.error.empty() && !parsed.list && !line.help && !line.version) line.error = "not a --list command line";
    return line;
}

}  // namespace nalo
