// zib: report the JFS superblocks of a disk's partitions, set their next-boot check.
#include <cstdio>

#include "zib.h"

int main(int argc, char** argv) { return zib::RunZib(argc, argv, stdin); }
