// The rescue program as a function: a command line in, an exit code out. The program's
// main is a thin wrapper over it, so tests and fuzzing can run it without a process.
#pragma once

#include <cstdio>

namespace rescue {

int RunRescue(int argc, char** argv, std::FILE* input);

}  // namespace rescue
