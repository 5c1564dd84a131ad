#include "list_command_line.h"

namespace nalo {

bool IsListCommandLine(const std::vector<std::string>& arguments) { return ParseCommandLine(arguments).list; }

ListCommandLine ParseListCommandLine(const std::vector<std::string>& arguments) {
    CommandLine parsed = ParseCommandLine(arguments);
    ListCommandLine line;
    line.help = parsed.help;
    line.version = parsed.version;
    line.recovery = parsed.recovery;
    line.deep = parsed.deep;
    line.format = parsed.format;
    line.volume = parsed.volume;
    line.partition = parsed.partition;
    line.error = parsed.error;
    if (line.error.empty() && !parsed.list && !line.help && !line.version) line.error = "not a --list command line";
    return line;
}

}  // namespace nalo
