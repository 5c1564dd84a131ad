// An unnamed, private mutex semaphore with the create/close/request/release pair.
#pragma once

#include <mutex>

namespace nalo {

class MutexSem {
public:
    void create() {}
    void close() {}
    void request() { mutex_.lock(); }
    void release() { mutex_.unlock(); }
    std::mutex& native() { return mutex_; }

private:
    std::mutex mutex_;
};

}  // namespace nalo
