// Start-up, run and shutdown of the application.
#pragma once

namespace nalo {

int RunNalo(int argc, char** argv);

// The language files beside the program, else in the installed data folder; a missing
// default file is shown in a message box and ends the process. Needs a QApplication.
void LoadApplicationLanguages();

}  // namespace nalo
