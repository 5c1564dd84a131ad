/*
 * Builds the list of language folders; an empty program folder stays as first entry but adds no
 * relative data folder.
 */
#include "install_paths.h"

#include "profile_blocks.h"

namespace nalo {

std::vector<std::string> LanguageDirectories() {
    std::string program = RunningProgramDirectory();
    std::vector<std::string> directories{program};
    if (!program.empty()) directories.push_back(program + NALO_DATA_DIR_FROM_PROGRAM "/");
    directories.push_back(NALO_DATA_DIR "/");
    return directories;
}

}  // namespace nalo
