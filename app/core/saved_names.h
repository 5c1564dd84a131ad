// The names saved files and folders get: names from the volume that stay inside the
// chosen folder, the name of a partial copy, and new files and folders that never
// replace anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "new_names.h"

namespace nalo {

// A name from the volume as one path component: '/', NUL and control characters become
// '_'; an empty name, "." and ".." become "_" and "__"; a name longer than a component
// may be (255 bytes) is cut to fit, at a character boundary, keeping a short extension.
std::string SafeComponentName(std::string_view stored);

// The name of a partial copy (another file took part of the data; zeros stand there):
// ".partial" before a short extension ("report.partial.txt"), else at the end; the stem
// cut where the mark would not fit in one component.
std::string PartialName(std::string_view safeName);

// "relative/name", or `name` alone below the destination itself ("").
std::string JoinRelative(const std::string& relative, const std::string& name);
// What follows the last '/' of a path (all of it when there is none).
std::string LastComponent(const std::string& path);

// New names beside existing ones, shared with the rescue program.
using platform::CreateNewFile;
using platform::CreateNewFolder;
using platform::JoinPath;
using platform::kIncompleteSuffix;
using platform::kLongestName;
using platform::MarkIncomplete;
using platform::NameVariant;

// The same for the full path a user chose in the save-as dialog: replaces nothing
// either, but takes exactly that name (the caller asked about an existing file).
std::uint32_t CreateChosenFile(const std::string& path, int& fd);

}  // namespace nalo
