// A counter of the library's volume calls made on the window's thread, for tests.
// The test program defines each export of the library that touches a volume (below,
// in window_thread_calls.cpp): the linker binds every call of the application's
// libraries to those definitions, which count the call when it comes from the armed
// thread and pass it on to the library (the next definition of the name). So no call
// of the application to the library can bypass the count, whichever file makes it.
#pragma once

#include <string>
#include <vector>

namespace windowcalls {

// From now on, the calls made on this thread are counted (and the count starts at 0).
void Arm();
// Stops counting; the names of the calls counted since Arm(), in their order.
std::vector<std::string> Disarm();

}  // namespace windowcalls
