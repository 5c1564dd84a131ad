/*
 * Recognizes a listing request and parses it in one pass from left to right. The first mistake
 * ends the pass and leaves its message in the result's error field. Help is looked for beforehand,
 * so it wins over any mistake in the line.
 */
#include "list_command_line.h"

#include <algorithm>

namespace nalo {

bool IsListCommandLine(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--list") != arguments.end();
}

ListCommandLine ParseListCommandLine(const std::vector<std::string>& arguments) {
    ListCommandLine line;
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "-h") line.help = true;
    if (line.help) return line;
    auto fail = [&line](std::string error) {
        line.error = std::move(error);
        return line;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string format;
        if (argument == "--list") continue;
        if (argument == "--recovery" || argument == "-r") {
            line.recovery = true;
            continue;
        }
        if (argument.rfind("--format=", 0) == 0) {
            // Skips the 9 characters of "--format=", leaving "csv" from "--format=csv". An empty
            // rest is refused below as an unknown format.
            format = argument.substr(9);
        } else if (argument == "--format") {
            if (i + 1 == arguments.size()) return fail("--format needs csv, json or body");
            // Takes the next argument whatever it is, so "--format --list" fails with the unknown
            // format --list.
            format = arguments[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            return fail("unknown option " + argument);
        } else if (line.volume.empty()) {
            // A lone "-" also gets here and is taken as a volume name.
            line.volume = argument;
            continue;
        } else {
            return fail("only one volume can be listed");
        }
        std::optional<ListFormat> parsed = ParseListFormat(format);
        if (!parsed) return fail("unknown format " + format + " (csv, json or body)");
        // With several formats given, the last one counts.
        line.format = *parsed;
    }
    if (line.volume.empty()) return fail("--list needs a volume");
    return line;
}

}  // namespace nalo
