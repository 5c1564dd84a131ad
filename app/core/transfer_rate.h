// What a progress display says about bytes on their way: how much is done, how fast it
// goes and how long the rest will take. Plain logic; the caller gives the clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace nalo {

// "512 bytes", "12.5 KiB", "3.0 MiB", "1.25 GiB": three figures at most.
std::string ByteAmountText(std::uint64_t bytes);
// "0:07", "12:34", "1:02:03".
std::string DurationText(std::chrono::seconds duration);

class TransferRate {
public:
    using Clock = std::chrono::steady_clock;

    void start(Clock::time_point now) { start_ = now; }
    // Bytes per second since the start; nothing before a quarter second has passed or
    // while nothing was done.
    std::optional<double> bytesPerSecond(std::uint64_t done, Clock::time_point now) const;
    // The time the rest of `total` takes at that rate.
    std::optional<std::chrono::seconds> remaining(std::uint64_t done, std::uint64_t total, Clock::time_point now) const;

private:
    Clock::time_point start_{};
};

}  // namespace nalo
