// Reads of an open volume that each wait a while before they reach the device, as on a
// slow or failing disk: every call of the volume's sector reader, from any thread, is
// delayed by the same time. One volume at a time; undone at the end of the scope.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "volume_records.h"

namespace testing_support {

class DelayedReads {
public:
    DelayedReads(VolumeContext* volume, std::chrono::microseconds delay) : volume_(volume) {
        Undelayed() = volume->readSectors;
        Delay() = delay.count();
        Reads() = 0;
        volume->readSectors = Read;
    }
    ~DelayedReads() { volume_->readSectors = Undelayed(); }
    DelayedReads(const DelayedReads&) = delete;
    DelayedReads& operator=(const DelayedReads&) = delete;

    // Sector reads made since the delay began.
    static std::uint64_t reads() { return Reads().load(); }

private:
    static ReadSectorsFn& Undelayed() {
        static ReadSectorsFn read = nullptr;
        return read;
    }
    static std::atomic<long long>& Delay() {
        static std::atomic<long long> delay{0};
        return delay;
    }
    static std::atomic<std::uint64_t>& Reads() {
        static std::atomic<std::uint64_t> reads{0};
        return reads;
    }
    static std::uint32_t Read(VolumeContext* volume, std::uint64_t offset, std::uint32_t length, void* buffer,
                              std::uint32_t reserved) {
        ++Reads();
        std::this_thread::sleep_for(std::chrono::microseconds(Delay().load()));
        return Undelayed()(volume, offset, length, buffer, reserved);
    }

    VolumeContext* volume_;
};

}  // namespace testing_support
