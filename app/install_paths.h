// Where the installed program finds its data: beside itself in the build tree, else in
// the data folder that lies at the same place relative to the program in every prefix.
#pragma once

#include <string>
#include <vector>

namespace nalo {

// Folders holding the language files, each ending in '/': the program's own folder,
// the data folder relative to it, then the data folder of the configured prefix.
std::vector<std::string> LanguageDirectories();

}  // namespace nalo
