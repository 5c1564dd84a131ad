/*
 * Defines the library's volume calls a second time inside the test program, so that calls made by
 * the program arrive here first, are noted by name and then go on to the library's own definition.
 * A test calls Arm on the thread it wants to watch, runs the code and collects the names with
 * Disarm. Calls from other threads, or made while not armed, are passed on without being noted.
 */
#include "window_thread_calls.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <mutex>

#include "tessel.h"

namespace windowcalls {
namespace {

std::atomic<bool> armed{false};
// Has no meaning until armed is true. Arm writes it before setting the flag, and Count tests the
// flag first, so the thread is never compared too early.
pthread_t armedThread;
std::mutex namesMutex;
std::vector<std::string> names;

void Count(const char* name) {
    if (!armed.load() || !pthread_equal(pthread_self(), armedThread)) return;
    std::lock_guard<std::mutex> lock(namesMutex);
    names.emplace_back(name);
}

// The library's own definition of `name`: the next one after this program's.
template <typename Function>
Function* Next(const char* name) {
    // RTLD_NEXT skips this program's definition; an ordinary lookup would find the wrapper again
    // and recurse without end.
    void* found = dlsym(RTLD_NEXT, name);
    if (found == nullptr) __builtin_trap();
    return reinterpret_cast<Function*>(found);
}

}  // namespace

void Arm() {
    std::lock_guard<std::mutex> lock(namesMutex);
    names.clear();
    armedThread = pthread_self();
    armed = true;
}

// Stops the counting before taking the lock. The names come back as a copy in call order, repeats
// included, and stay stored until the next Arm.
std::vector<std::string> Disarm() {
    armed = false;
    std::lock_guard<std::mutex> lock(namesMutex);
    return names;
}

}  // namespace windowcalls

// Each export that opens, reads or probes a volume, counted then passed on.
#define NALO_COUNTED_CALL(name, parameters, arguments)                      \
    extern "C" uint32_t name parameters {                                    \
        windowcalls::Count(#name);                                           \
        static auto* const next = windowcalls::Next<uint32_t parameters>(#name); \
        return next arguments;                                               \
    }

// The parameter list serves twice, as the wrapper's signature and as the function type for the
// lookup, so it has to match the declaration in tessel.h. The lookup runs once per export, on its
// first call. Counting comes before the call, so a call that fails is noted too.
NALO_COUNTED_CALL(JFSOpen, (const char* drive, VolumeContext* volume), (drive, volume))
NALO_COUNTED_CALL(JFSClose, (VolumeContext* volume), (volume))
NALO_COUNTED_CALL(JFSRead, (VolumeContext* v, uint32_t i, uint32_t r, uint64_t o, void* b, uint32_t* l), (v, i, r, o, b, l))
NALO_COUNTED_CALL(JFSReadAll, (VolumeContext* v, uint32_t s, uint32_t f, uint32_t i, uint32_t r, uint64_t* w),
                  (v, s, f, i, r, w))
NALO_COUNTED_CALL(JFSFind, (VolumeContext* v, FileEntry* e, uint32_t s, uint32_t r, uint32_t* c, uint32_t a),
                  (v, e, s, r, c, a))
NALO_COUNTED_CALL(JFSReadDir, (VolumeContext* v, FileEntry* e, uint32_t d, uint32_t r, uint32_t* c, uint32_t s, uint32_t a),
                  (v, e, d, r, c, s, a))
NALO_COUNTED_CALL(JFSQueryFolder, (VolumeContext* v, uint32_t i, uint32_t r, char* f, uint32_t s), (v, i, r, f, s))
NALO_COUNTED_CALL(JFSQueryRecoverable, (VolumeContext* v, uint32_t i, uint32_t r, RecoverableShare* s), (v, i, r, s))
NALO_COUNTED_CALL(JFSQueryInodeInfo, (VolumeContext* v, uint32_t i, uint32_t r, InodeInfo* n), (v, i, r, n))
NALO_COUNTED_CALL(JFSQueryStreams, (VolumeContext* v, uint32_t i, uint32_t r, StreamEntry* e, uint32_t* c),
                  (v, i, r, e, c))
NALO_COUNTED_CALL(JFSReadEA, (VolumeContext* v, uint32_t i, uint32_t r, void* b), (v, i, r, b))
NALO_COUNTED_CALL(JFSScan, (PartitionEntry* e, uint32_t* c), (e, c))
NALO_COUNTED_CALL(JFSDrive, (const char* drive), (drive))
