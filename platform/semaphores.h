// Event and mutex semaphores. An event semaphore is an eventfd counter, so its handle is
// a plain 32-bit number that crosses the library's C interface (JFSReadAll posts it).
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

constexpr std::uint32_t kSemaphoreTimeout = 640;

// A cancel word of a VolumeContext: set to non-zero by another thread, read without a lock.
inline bool CancelRequested(const std::uint32_t& flag) { return __atomic_load_n(&flag, __ATOMIC_RELAXED) != 0; }
constexpr int kWaitForever = -1;

// Posting adds one to the post count; waiting returns once the count is not zero;
// resetting returns the count and sets it to zero.
std::uint32_t PostEventSem(std::uint32_t handle);
// As many posts at once, as a waiter counts them.
std::uint32_t PostEventSem(std::uint32_t handle, std::uint64_t posts);
std::uint32_t WaitEventSem(std::uint32_t handle, int timeoutMilliseconds);
std::uint32_t ResetEventSem(std::uint32_t handle, std::uint32_t& postCount);

class EventSemaphore {
public:
    EventSemaphore();
    ~EventSemaphore();
    EventSemaphore(const EventSemaphore&) = delete;
    EventSemaphore& operator=(const EventSemaphore&) = delete;

    bool valid() const { return handle_ != 0; }
    std::uint32_t handle() const { return handle_; }
    std::uint32_t post() { return PostEventSem(handle_); }
    std::uint32_t wait(int timeoutMilliseconds = kWaitForever) { return WaitEventSem(handle_, timeoutMilliseconds); }
    std::uint32_t reset(std::uint32_t& postCount) { return ResetEventSem(handle_, postCount); }

private:
    std::uint32_t handle_ = 0;
};

// A mutex semaphore with the request/release pair the application's containers use.
class MutexSemaphore {
public:
    void request() { mutex_.lock(); }
    void release() { mutex_.unlock(); }
    std::mutex& native() { return mutex_; }

private:
    std::mutex mutex_;
};

}  // namespace platform
