// salvonix: rescue files from a damaged JFS volume.
#include <clocale>
#include <cstdio>

#include "salvonix.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    return rescue::RunRescue(argc, argv, stdin);
}
