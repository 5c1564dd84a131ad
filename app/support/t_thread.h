// The base of the application's worker threads over std::thread. A thread is never
// killed: kill() asks it to stop (the stop flag, and whatever a derived class adds in
// requestStop(), such as a volume's cancel word) and joins it.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace nalo {

class t_thread {
public:
    enum State : std::uint8_t { kCreated = 0, kStarted = 1, kFinished = 2 };

    t_thread(std::uint32_t stackSize, bool selfDeleting);
    virtual ~t_thread();
    t_thread(const t_thread&) = delete;
    t_thread& operator=(const t_thread&) = delete;

    // Starts the thread running run(); false if one is still attached or it cannot be created.
    bool start();
    // Asks a running thread to stop and waits for it (state 2 once it ended). A
    // self-deleting thread is only asked.
    void kill();
    bool stopRequested() const { return stop_.load(); }
    State state() const { return state_.load(); }
    bool running() const { return state_.load() == kStarted && threadId_.load() != -1; }
    std::int32_t threadId() const { return threadId_.load(); }
    std::uint32_t stackSize() const { return stackSize_; }

    // The object of the calling thread; the main thread has one of its own.
    static t_thread* current();

protected:
    virtual void run() {}
    // Extra ways of telling the body to stop; called by kill() after the stop flag is set.
    virtual void requestStop() {}

private:
    struct MainThreadTag {};
    explicit t_thread(MainThreadTag);
    void entry();
    friend struct MainThreadObject;

    std::uint32_t stackSize_;
    std::atomic<std::int32_t> threadId_{-1};
    std::atomic<State> state_{kCreated};
    bool selfDeleting_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace nalo
