/*
 * Hands the arguments after the program's name to RunNalofs and returns its code.
 */
#include <string>
#include <vector>

#include "nalofs.h"

int main(int argc, char** argv) {
    return nalofs::RunNalofs(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
