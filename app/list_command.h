// nalo --list: opens the volume, runs the scan worker (or reads the whole recovery tree)
// without a window and writes the listing to standard output. Progress goes to standard
// error when it is a terminal; errors always do.
#pragma once

#include <string>
#include <vector>


namespace nalo {

// What every command without a window does first: the locale, the language texts, and
// the readers' diagnostic lines kept off the terminal.
void PrepareCommandRun();

// The arguments without the program name; the process's exit code.
int RunListCommand(const std::vector<std::string>& arguments);

}  // namespace nalo
