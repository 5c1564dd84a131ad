// Start-up, run and shutdown of the application.
#pragma once

namespace nalo {

int RunNalo(int argc, char** argv);

}  // namespace nalo
