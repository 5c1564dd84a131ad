// The plain logic under the work on threads: the one cancel request and the volume's
// cancel words it reaches, and the figures a progress line shows.
#include <gtest/gtest.h>

#include <cstring>

#include "cancel_request.h"
#include "transfer_rate.h"

namespace nalo {
namespace {

VolumeContext ZeroedVolume() {
    VolumeContext volume;
    std::memset(&volume, 0, sizeof volume);
    return volume;
}

TEST(CancelRequest, ReachesTheWordsItNamesAndOnlyThose) {
    struct Case {
        CancelWords words;
        std::uint32_t copy, scan;
    };
    for (const Case& c : {Case{CancelWords::None, 0, 0}, Case{CancelWords::Copy, 1, 0}, Case{CancelWords::Scan, 0, 1},
                          Case{CancelWords::CopyAndScan, 1, 1}}) {
        VolumeContext volume = ZeroedVolume();
        CancelRequest cancel(&volume, c.words);
        cancel.begin();
        EXPECT_FALSE(cancel.requested());
        cancel.request();
        EXPECT_TRUE(cancel.requested());
        EXPECT_EQ(volume.copyCancel, c.copy);
        EXPECT_EQ(volume.scanCancel, c.scan);
    }
}

// A word left raised by the last job is cleared when the next begins; a request made
// before the work began (Abort pressed at once) stays, and reaches the words again.
TEST(CancelRequest, BeginClearsOldWordsButKeepsAnEarlyRequest) {
    VolumeContext volume = ZeroedVolume();
    volume.copyCancel = 1;
    CancelRequest fresh(&volume, CancelWords::Copy);
    fresh.begin();
    EXPECT_EQ(volume.copyCancel, 0u);

    CancelRequest early(&volume, CancelWords::Copy);
    early.request();
    early.begin();
    EXPECT_TRUE(early.requested());
    EXPECT_EQ(volume.copyCancel, 1u);

    early.rearm(&volume, CancelWords::Scan);
    EXPECT_FALSE(early.requested());
}

TEST(TransferRate, AmountsAndDurationsAsTheLineShowsThem) {
    const std::pair<std::uint64_t, const char*> amounts[] = {
        {0, "0 bytes"},          {1023, "1023 bytes"},       {1024, "1.00 KiB"},        {1536, "1.50 KiB"},
        {10 * 1024, "10.0 KiB"}, {1023 * 1024, "1023 KiB"},  {1024 * 1024, "1.00 MiB"}, {5ull << 30, "5.00 GiB"},
        {~0ull, "16384 PiB"},
    };
    for (const auto& [bytes, text] : amounts) EXPECT_EQ(ByteAmountText(bytes), text) << bytes;
    EXPECT_EQ(DurationText(std::chrono::seconds(7)), "0:07");
    EXPECT_EQ(DurationText(std::chrono::seconds(754)), "12:34");
    EXPECT_EQ(DurationText(std::chrono::seconds(3723)), "1:02:03");
    EXPECT_EQ(DurationText(std::chrono::seconds(-5)), "0:00");
}

TEST(TransferRate, SpeedAndTimeLeftOnceKnown) {
    TransferRate rate;
    const TransferRate::Clock::time_point start{};
    rate.start(start);
    EXPECT_FALSE(rate.bytesPerSecond(1000, start + std::chrono::milliseconds(100)));  // too soon to say
    EXPECT_FALSE(rate.bytesPerSecond(0, start + std::chrono::seconds(2)));            // nothing done yet
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(2000, start + std::chrono::seconds(2)), 1000.0);
    EXPECT_EQ(rate.remaining(2000, 5001, start + std::chrono::seconds(2)), std::chrono::seconds(4));  // rounded up
    EXPECT_FALSE(rate.remaining(6000, 5000, start + std::chrono::seconds(2)));  // past the total: no guess
}

}  // namespace
}  // namespace nalo
