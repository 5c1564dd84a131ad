/*
 * Hands the arguments to the extraction if they ask for it, else to the listing, and otherwise
 * starts the window with the full, unchanged argument list.
 */
#include <string>
#include <vector>

#include "extract_command.h"
#include "extract_command_line.h"
#include "list_command.h"
#include "list_command_line.h"
#include "nalo_app.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (nalo::IsExtractCommandLine(arguments)) return nalo::RunExtractCommand(arguments);
    if (nalo::IsListCommandLine(arguments)) return nalo::RunListCommand(arguments);
    return nalo::RunNalo(argc, argv);
}
