// An unnamed, private mutex semaphore with the create/close/request/release pair: the
// platform's mutex semaphore under the class library's name.
#pragma once

#include "semaphores.h"

namespace nalo {

class MutexSem : public platform::MutexSemaphore {
public:
    // The mutex exists from construction to destruction; these are kept for callers
    // written against the create/close pair.
    void create() {}
    void close() {}
};

}  // namespace nalo
