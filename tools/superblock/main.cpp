// zib: report the JFS superblocks of a disk's partitions, set their next-boot check.
#include <cstdio>
#include <cstring>

#include "zib.h"

int main(int argc, char** argv) {
    // --help shows the usage that -? shows, as success.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        char question[] = "-?";
        char* usage[] = {argv[0], question, nullptr};
        zib::RunZib(2, usage, stdin);
        return 0;
    }
    return zib::RunZib(argc, argv, stdin);
}
