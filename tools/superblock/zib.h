// The superblock tool as a function: a command line in, an exit code out.
#pragma once

#include <cstdio>

namespace zib {

int RunZib(int argc, char** argv, std::FILE* input);

}  // namespace zib
