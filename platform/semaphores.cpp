/*
 * Implements events on Linux eventfd counters, with the descriptor itself as the handle. Posting
 * adds to the counter, waiting polls until it is non-zero, and resetting reads it back to zero.
 * Waiting does not consume posts, so an event stays signalled for all waiters until someone resets
 * it. Handle 0 means no semaphore, and each call refuses it.
 */
#include "semaphores.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "codes.h"
#include "result_codes.h"

namespace platform {

std::uint32_t PostEventSem(std::uint32_t handle) { return PostEventSem(handle, 1); }

std::uint32_t PostEventSem(std::uint32_t handle, std::uint64_t posts) {
    if (handle == 0) return ERROR_INVALID_HANDLE;
    // Zero posts would not change the counter, so the write is skipped.
    if (posts == 0) return NO_ERROR;
    ssize_t written;
    do {
        // An eventfd takes exactly eight bytes and adds them as one number. The descriptor is
        // non-blocking, so a post that would overflow the counter fails with an error code and
        // does not wait for a reset.
        written = write(static_cast<int>(handle), &posts, sizeof posts);
    } while (written < 0 && errno == EINTR);
    return written == sizeof posts ? NO_ERROR : CodeFromErrno(errno);
}

std::uint32_t WaitEventSem(std::uint32_t handle, int timeoutMilliseconds) {
    if (handle == 0) return ERROR_INVALID_HANDLE;
    pollfd watch {static_cast<int>(handle), POLLIN, 0};
    int ready;
    do {
        // A signal can interrupt poll before anything happened, so the wait is started again. A
        // negative timeout waits without limit.
        ready = poll(&watch, 1, timeoutMilliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return CodeFromErrno(errno);
    return ready == 0 ? kSemaphoreTimeout : NO_ERROR;
}

std::uint32_t ResetEventSem(std::uint32_t handle, std::uint32_t& postCount) {
    postCount = 0;
    if (handle == 0) return ERROR_INVALID_HANDLE;
    std::uint64_t count = 0;
    ssize_t got = read(static_cast<int>(handle), &count, sizeof count);
    // Reading fetches the count and clears it in one step, so no post is lost between the two.
    // EAGAIN means the count was already zero, which is a successful reset with postCount 0.
    if (got < 0) return errno == EAGAIN ? NO_ERROR : CodeFromErrno(errno);
    // The counter has 64 bits and the result 32, so a larger count is reported as UINT32_MAX.
    postCount = count > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(count);
    return NO_ERROR;
}

EventSemaphore::EventSemaphore() {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd >= 0 && fd < 3) {  // keep 0 free to mean "no semaphore"
        // Duplicates onto the lowest free descriptor from 3 upward; the low one is then closed. If
        // the duplication fails, fd becomes -1, handle_ stays 0 and valid() is false.
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        fd = moved;
    }
    if (fd >= 0) handle_ = static_cast<std::uint32_t>(fd);
}

EventSemaphore::~EventSemaphore() {
    if (handle_ != 0) close(static_cast<int>(handle_));
}

}  // namespace platform
