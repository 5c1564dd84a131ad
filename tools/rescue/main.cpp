// salvonix: rescue files from a damaged JFS volume.
#include <clocale>
#include <cstdio>
#include <cstring>

#include "salvonix.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // --help shows what a call without arguments shows, its title and usage, as success.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        char* alone[] = {argv[0], nullptr};
        rescue::RunRescue(1, alone, stdin);
        return 0;
    }
    return rescue::RunRescue(argc, argv, stdin);
}
