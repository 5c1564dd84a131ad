#include "transfer_rate.h"

#include <cmath>
#include <cstdio>

namespace nalo {

std::string ByteAmountText(std::uint64_t bytes) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    double amount = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (amount >= 1024 && unit < 4) {
        amount /= 1024;
        ++unit;
    }
    char text[32];
    const int decimals = amount < 10 ? 2 : amount < 100 ? 1 : 0;
    std::snprintf(text, sizeof text, "%.*f %s", decimals, amount, units[unit]);
    return text;
}

std::string DurationText(std::chrono::seconds duration) {
    const long long total = std::max<long long>(0, duration.count());
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

std::optional<double> TransferRate::bytesPerSecond(std::uint64_t done, Clock::time_point now) const {
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (elapsed < 0.25 || done == 0) return std::nullopt;
    return static_cast<double>(done) / elapsed;
}

std::optional<std::chrono::seconds> TransferRate::remaining(std::uint64_t done, std::uint64_t total,
                                                            Clock::time_point now) const {
    const std::optional<double> rate = bytesPerSecond(done, now);
    if (!rate || done > total) return std::nullopt;
    return std::chrono::seconds(static_cast<long long>(std::ceil(static_cast<double>(total - done) / *rate)));
}

}  // namespace nalo
