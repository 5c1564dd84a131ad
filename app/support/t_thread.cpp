#include "t_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

namespace nalo {
namespace {
thread_local t_thread* currentThread = nullptr;
std::int32_t OwnThreadId() { return static_cast<std::int32_t>(syscall(SYS_gettid)); }
}  // namespace

// The main thread's object, put into its slot while the program initialises its statics.
struct MainThreadObject {
    t_thread object{t_thread::MainThreadTag{}};
    MainThreadObject() { currentThread = &object; }
};
static MainThreadObject mainThreadObject;

t_thread::t_thread(MainThreadTag) : stackSize_(4096), selfDeleting_(true) {
    state_ = kStarted;
    threadId_ = OwnThreadId();
}

t_thread::t_thread(std::uint32_t stackSize, bool selfDeleting)
    : stackSize_(stackSize), selfDeleting_(selfDeleting) {}

t_thread::~t_thread() {
    // A derived class stops its thread before its own members go; this is the last guard.
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else thread_.join();
    }
}

bool t_thread::start() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        if (state_ != kFinished) return false;
        thread_.join();
    }
    stop_ = false;
    state_ = kStarted;
    try {
        thread_ = std::thread(&t_thread::entry, this);
    } catch (const std::system_error&) {
        state_ = kCreated;
        return false;
    }
    if (selfDeleting_) thread_.detach();
    return true;
}

void t_thread::entry() {
    currentThread = this;
    threadId_ = OwnThreadId();
    run();
    threadId_ = -1;
    state_ = kFinished;
    currentThread = nullptr;
    if (selfDeleting_) delete this;
}

void t_thread::kill() {
    stop_ = true;
    requestStop();
    // A self-deleting thread is detached: it is only asked, since it may be gone already.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

t_thread* t_thread::current() { return currentThread; }

}  // namespace nalo
