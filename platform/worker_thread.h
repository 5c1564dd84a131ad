// A thread that is never killed: stopping asks it to end (its stop flag) and joins it.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace platform {

class WorkerThread {
public:
    using Body = std::function<void(const std::atomic<bool>& stopRequested)>;

    WorkerThread() = default;
    ~WorkerThread() { stop(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the body unless a previous one is still attached.
    bool start(Body body) {
        if (thread_.joinable()) return false;
        stopRequested_ = false;
        thread_ = std::thread([this, body = std::move(body)] { body(stopRequested_); });
        return true;
    }
    void requestStop() { stopRequested_ = true; }
    // Asks the body to end and waits for it.
    void stop() {
        requestStop();
        if (thread_.joinable()) thread_.join();
    }
    bool attached() const { return thread_.joinable(); }

private:
    std::atomic<bool> stopRequested_{false};
    std::thread thread_;
};

}  // namespace platform
