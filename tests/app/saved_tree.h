// What the save tests compare a written file or tree with: the committed volumes'
// manifests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "copy_job.h"
#include "fixtures.h"

namespace nalo_testing {

// A manifest entry as the list would hand it to a save.
nalo::SaveItem ItemOf(const fixtures::Entry& entry);

// The SHA-256 of a written file ("" when it cannot be read).
std::string DigestOf(const std::filesystem::path& path);

// Every live entry below `root` of the manifest (symbolic links aside) must be in `into`
// with its bytes and modification time, folders (empty ones too) as folders; with
// `within`, only the entries at or below those paths. Gives one line per difference;
// `checked` counts the entries compared.
std::vector<std::string> TreeDifferences(const fixtures::Manifest& manifest, const std::string& root,
                                         const std::filesystem::path& into, std::size_t& checked,
                                         const std::vector<std::string>& within = {});

}  // namespace nalo_testing
