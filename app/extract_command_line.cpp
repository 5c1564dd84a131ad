/*
 * Recognizes and parses the command line of an extraction, and decides which files its pattern
 * selects. The parser goes through the arguments once, from left to right, and returns at the
 * first mistake with error set or at a help option with help set. A caller has to look at those
 * two fields before it uses the others. When an option is repeated, its last value stands.
 */
#include "extract_command_line.h"

#include <fnmatch.h>

#include <algorithm>

namespace nalo {

bool IsExtractCommandLine(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& argument) { return argument == "--extract" || argument.rfind("--extract=", 0) == 0; });
}

ExtractCommandLine ParseExtractCommandLine(const std::vector<std::string>& arguments) {
    ExtractCommandLine line;
    auto fail = [&line](std::string error) {
        line.error = std::move(error);
        return line;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An option's value: "--name=value" or the next argument.
        auto value = [&](const char* name, std::string& into) {
            const std::string prefix = std::string(name) + "=";
            if (argument.rfind(prefix, 0) == 0) {
                into = argument.substr(prefix.size());
                return true;
            }
            if (argument != name || i + 1 == arguments.size()) return false;
            // Advancing i keeps the loop from reading the value again as an option or a volume.
            // The value is taken as it stands: in "--only --deep" the pattern is "--deep".
            into = arguments[++i];
            return true;
        };
        if (argument == "--help" || argument == "-h") return line.help = true, line;
        if (argument == "--recovery" || argument == "-r") {
            line.recovery = true;
        } else if (argument == "--deep") {
            line.deep = true;
        } else if (argument == "--extract" || argument.rfind("--extract=", 0) == 0) {
            if (!value("--extract", line.destination) || line.destination.empty())
                return fail("--extract needs a folder");
        } else if (argument == "--only" || argument.rfind("--only=", 0) == 0) {
            if (!value("--only", line.only) || line.only.empty()) return fail("--only needs a pattern");
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not come here; it is taken as the volume.
            return fail("unknown option " + argument);
        } else if (line.volume.empty()) {
            line.volume = argument;
        } else {
            return fail("only one volume can be extracted from");
        }
    }
    if (line.volume.empty()) return fail("--extract needs a volume");
    return line;
}

bool MatchesOnly(const std::string& pattern, const std::string& folder, const std::string& name) {
    // Without a '/' the pattern is held against the name alone, so "*.txt" matches in every
    // folder.
    if (pattern.find('/') == std::string::npos) return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0;
}

}  // namespace nalo
