// The superblock tool as a function: a command line in, an exit code out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zib {

// Whether the partition that starts at `startSector` of the disk at `diskPath` is mounted.
using MountQuery = bool (*)(const std::string& diskPath, std::uint64_t startSector);

// Asks the platform which partitions are mounted.
int RunZib(int argc, char** argv, std::FILE* input);
int RunZib(int argc, char** argv, std::FILE* input, MountQuery mounted);

}  // namespace zib
