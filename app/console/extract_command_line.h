// nalo --extract DIR [--recovery] [--deep] [--only PATTERN] [--partition N] VOLUME: what
// the list would show, copied into DIR without a window; read by nalo's one parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nalo {

struct ExtractCommandLine {
    bool help = false;
    bool version = false;
    bool recovery = false;   // the whole tree instead of the deleted files
    bool deep = false;       // the deep scan for deleted files (JFS)
    std::string destination;
    std::string only;        // a shell pattern of names (or paths, when it holds a '/'); empty: all
    std::string volume;
    std::optional<std::uint32_t> partition;
    std::string error;       // not empty: the line was wrong
};

// Whether the arguments (without the program name) ask for an extraction.
bool IsExtractCommandLine(const std::vector<std::string>& arguments);
ExtractCommandLine ParseExtractCommandLine(const std::vector<std::string>& arguments);

// Whether a file named `name` in the folder `folder` ("/a/b", "/" or "") is one `pattern`
// asks for: the name matches it, or with a '/' in it, the path "/a/b/name" does.
bool MatchesOnly(const std::string& pattern, const std::string& folder, const std::string& name);

}  // namespace nalo
