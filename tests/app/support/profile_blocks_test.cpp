// The profile's binary values, byte for byte, and the placement RestoreWindowPos
// computes from them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "diagnostic_log.h"
#include "fixtures.h"
#include "tessel.h"
#include "profile_blocks.h"

namespace nalo {
namespace {

// Checks stored window, colour, font and column values at fixed byte offsets, the placement
// computed from a window block, and the helpers for font names, the program directory and the
// diagnostic log. The block tests set fields, encode, inspect bytes, then decode and encode again,
// so a shifted field shows up; blocks that are a byte short are refused. Two of the log tests
// install a local log for the whole process and take it out again before the object goes away,
// because a pointer to it is what gets installed.
TEST(WindowPosBlock, LayoutRoundTripAndShortValues) {
    WindowPosBlock block;
    block.fl = SWP_MAXIMIZE;
    block.cy = 300;
    block.cx = 600;
    block.y = -5;
    block.x = 20;
    block.frameWords[0] = 21;
    block.frameWords[3] = 301;
    block.frameWords[5] = -2;
    auto bytes = block.encode();
    ASSERT_EQ(bytes.size(), 48u);
    // The maximize bit is 0x0800, which little-endian order stores as 0x08 in the second byte.
    EXPECT_EQ(bytes[1], 0x08);                     // fl at 0
    // 300 is 0x012C, so byte 4 holds 0x2C and byte 5 holds 0x01. The shift binds tighter than the
    // or, so no brackets are needed.
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 300);      // cy at 4
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 600);      // cx at 8
    // -5 is 0xFFFFFFFB: the low byte is 0xFB and the top byte at 15 is 0xFF.
    EXPECT_EQ(bytes[12], 0xFB);                    // y at 12, little-endian two's complement
    EXPECT_EQ(bytes[15], 0xFF);
    EXPECT_EQ(bytes[16], 20);                      // x at 16
    // The frame words take two bytes each from offset 36, so word 3 is at 42 and word 5 at 46,
    // ending exactly at the block size of 48.
    EXPECT_EQ(bytes[36], 21);                      // QWS_XRESTORE at 36
    EXPECT_EQ(bytes[42] | bytes[43] << 8, 301);    // QWS_CYRESTORE at 42
    EXPECT_EQ(bytes[46], 0xFE);                    // QWS_YMINIMIZE at 46
    auto decoded = WindowPosBlock::decode(bytes);
    ASSERT_TRUE(decoded);
    // Comparing the encoded bytes also covers the fields this test leaves at their defaults.
    EXPECT_EQ(decoded->encode(), bytes);
    EXPECT_FALSE(WindowPosBlock::decode(std::span<const std::uint8_t>(bytes.data(), 47)));
    EXPECT_FALSE(WindowPosBlock::decode({}));
}

TEST(WindowPosBlock, RestoreFlags) {
    // The plain result is 0x000B. Activate adds 0x0080, maximize 0x0800 and minimize 0x0400.
    // Maximize wins when both are stored or both are forced, while forceMinimize alone beats a
    // stored maximize. With hidden set the base becomes 0x0013 and activate has no effect.
    struct Case {
        std::uint32_t storedFl;
        RestoreOptions options;
        std::uint32_t flags;
    } cases[] = {
        {0, {}, 0x000B},
        {0, {.activate = true}, 0x008B},
        {SWP_MAXIMIZE, {.activate = true}, 0x088B},
        {SWP_MINIMIZE, {}, 0x040B},
        {SWP_MAXIMIZE | SWP_MINIMIZE, {}, 0x080B},
        {SWP_MAXIMIZE, {.forceMinimize = true}, 0x040B},
        {0, {.forceMinimize = true, .forceMaximize = true}, 0x080B},
        {0, {.activate = true, .hidden = true}, 0x0013},
        {SWP_MAXIMIZE, {.hidden = true}, 0x0813},
    };
    for (const Case& c : cases) {
        WindowPosBlock block;
        block.fl = c.storedFl;
        EXPECT_EQ(ComputeRestore(block, c.options, 800, 600).flags, c.flags) << std::hex << c.storedFl;
    }
}

TEST(WindowPosBlock, ClampToASmallerScreen) {
    // An edge moves only when it lies strictly beyond the screen: x 800 on a width of 800 stays, x
    // 1000 becomes 800 - 600 = 200. With a width of INT32_MIN the difference would be 2147484448,
    // above the 32-bit maximum, so it is held at INT32_MAX. 800 - INT32_MAX still fits and is used
    // as it is.
    struct Case {
        std::int32_t x, y;
        bool clamp;
        std::int32_t expectedX, expectedY;
        std::int32_t cx = 600, cy = 400;
    } cases[] = {
        {1000, 100, true, 800 - 600, 100},  // left edge beyond the screen: far edge on the screen edge
        {790, 100, true, 790, 100},         // just inside stays, though it reaches past the edge
        {800, 100, true, 800, 100},
        {100, 700, true, 100, 600 - 400},
        {1000, 700, false, 1000, 700},
        // Sizes another program wrote: the moved edge stays within the 32-bit range.
        {1000, 700, true, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
        {INT32_MAX, INT32_MAX, true, 800 - INT32_MAX, 600 - INT32_MAX, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        WindowPosBlock block;
        block.x = c.x;
        block.y = c.y;
        block.cx = c.cx;
        block.cy = c.cy;
        WindowPlacement placement = ComputeRestore(block, {.clampToScreen = c.clamp}, 800, 600);
        EXPECT_EQ(placement.x, c.expectedX);
        EXPECT_EQ(placement.y, c.expectedY);
        // Clamping moves the window but leaves its width alone.
        EXPECT_EQ(placement.cx, c.cx);
    }
}

TEST(PresParamBlock, LayoutRoundTripAndDamagedValues) {
    // The colour parts repeat every 7 bytes: flags at 0 and 7, three colour bytes at 4 and 11. The
    // font flag follows at 14 and the 64-byte font field at 18, which gives 18 + 64 = 82 bytes.
    PresParamBlock block;
    block.hasForeground = true;
    block.foreground[0] = 0x11;  // blue
    block.foreground[2] = 0x33;  // red
    block.hasBackground = false;
    block.background[1] = 0x77;
    block.hasFont = true;
    block.font = "9.WarpSans";
    auto bytes = block.encode();
    ASSERT_EQ(bytes.size(), 82u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 0x11);
    EXPECT_EQ(bytes[6], 0x33);
    EXPECT_EQ(bytes[7], 0);
    // The background colour is written even though its flag is off, so a round trip loses nothing.
    EXPECT_EQ(bytes[12], 0x77);
    EXPECT_EQ(bytes[14], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[18])), "9.WarpSans");
    EXPECT_EQ(bytes[81], 0);
    auto decoded = PresParamBlock::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->encode(), bytes);

    // A font field without a terminating zero is read up to the end of its 64 bytes.
    std::vector<std::uint8_t> unterminated(bytes.begin(), bytes.end());
    std::fill(unterminated.begin() + 18, unterminated.end(), 'A');
    EXPECT_EQ(PresParamBlock::decode(unterminated)->font.size(), 64u);
    EXPECT_FALSE(PresParamBlock::decode(std::span<const std::uint8_t>(bytes.data(), 81)));

    PresParamBlock long_font;
    long_font.font = std::string(100, 'f');
    // The name is cut to leave the last byte of the field zero, so at most 63 of the 100
    // characters are stored.
    EXPECT_EQ(long_font.encode()[81], 0);
}

TEST(VisibleColumns, DefaultsAndRoundTrip) {
    // With no stored value every column is shown.
    auto all = DecodeVisibleColumns(std::nullopt);
    for (bool visible : all) EXPECT_TRUE(visible);
    std::array<bool, kColumnCount> some{};
    some[0] = true;
    some[9] = true;
    auto bytes = EncodeVisibleColumns(some);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(DecodeVisibleColumns(std::span<const std::uint8_t>(bytes)), some);
    // Nine bytes are too few, so the value is treated as absent. Byte 1 is 0 here and its column
    // is visible all the same.
    auto shortValue = DecodeVisibleColumns(std::span<const std::uint8_t>(bytes.data(), 9));
    for (bool visible : shortValue) EXPECT_TRUE(visible);
}

TEST(FontNameSize, ParseAndFormat) {
    // The text is a point size, a dot and a face name, with Bold and Italic split off the end. A
    // missing dot, size or face, a size of 0 and a leading letter are refused.
    struct Case {
        const char* text;
        bool ok;
        int size;
        const char* face;
        bool bold, italic;
    } cases[] = {
        {"9.WarpSans", true, 9, "WarpSans", false, false},
        {"9.WarpSans Bold", true, 9, "WarpSans", true, false},
        {"12.Helv Bold Italic", true, 12, "Helv", true, true},
        {"10.DejaVu Sans Mono", true, 10, "DejaVu Sans Mono", false, false},
        {"WarpSans", false, 0, "", false, false},
        {".WarpSans", false, 0, "", false, false},
        {"9.", false, 0, "", false, false},
        {"0.Helv", false, 0, "", false, false},
        {"x9.Helv", false, 0, "", false, false},
    };
    for (const Case& c : cases) {
        auto font = ParseFontNameSize(c.text);
        ASSERT_EQ(font.has_value(), c.ok) << c.text;
        // A refused text has no font to look at, so the checks below must be skipped.
        if (!c.ok) continue;
        EXPECT_EQ(font->pointSize, c.size);
        EXPECT_EQ(font->face, c.face);
        EXPECT_EQ(font->bold, c.bold);
        EXPECT_EQ(font->italic, c.italic);
        // Formatting has to give back the exact text, which also fixes the order Bold before
        // Italic.
        EXPECT_EQ(FontNameSize(*font), c.text);
    }
}

TEST(ProgramDirectory, FromThePath) {
    EXPECT_EQ(ProgramDirectoryOf("/usr/bin/nalo"), "/usr/bin/");
    EXPECT_EQ(ProgramDirectoryOf("/nalo"), "/");
    EXPECT_EQ(ProgramDirectoryOf("nalo"), "./");
    // Where the test program lies varies, so the test looks only at the form of the result.
    std::string running = RunningProgramDirectory();
    ASSERT_FALSE(running.empty());
    EXPECT_EQ(running.back(), '/');
}

TEST(DiagnosticLog, KeepsLinesAndNeverPrints) {
    std::string path = ::testing::TempDir() + "nalo_diagnostics_" + std::to_string(::getpid()) + ".log";
    std::remove(path.c_str());
    {
        // The log keeps two finished lines in memory, and the unfinished one comes on top.
        DiagnosticLog log(path, 2);
        InstallDiagnosticLog(&log);
        ::testing::internal::CaptureStdout();
        log.append("first\n");
        // A line may arrive in pieces: "thi" stays open until "rd" and its line end complete it.
        log.append("second\nthi");
        log.append("rd\n");
        log.append("part");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        // "first" has fallen out of memory, though the file read below still has it.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"second", "third", "part"}));
        EXPECT_EQ(InstalledDiagnosticLog(), &log);
        InstallDiagnosticLog(nullptr);
    }
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char text[64] = {};
    std::size_t read = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(text, read), "first\nsecond\nthird\npart");
    std::remove(path.c_str());
}

TEST(DiagnosticLog, ALargeOldLogIsSetAside) {
    std::string path = ::testing::TempDir() + "nalo_rotated_" + std::to_string(::getpid()) + ".log";
    std::remove(path.c_str());
    std::remove((path + ".old").c_str());
    {
        // The limit is 8 bytes and this log writes 11. The block ends its life before a second log
        // takes the same path.
        DiagnosticLog first(path, 10, 8);
        first.append("0123456789\n");
    }
    DiagnosticLog second(path, 10, 8);
    second.append("new\n");
    EXPECT_TRUE(std::filesystem::exists(path + ".old"));
    // Only "new" and its line end are in the fresh file. The size is read while the log is still
    // open, so append() must not hold text back until the end.
    EXPECT_EQ(std::filesystem::file_size(path), 4u);
    EXPECT_EQ(std::filesystem::file_size(path + ".old"), 11u);
    std::remove(path.c_str());
    std::remove((path + ".old").c_str());
}

TEST(DiagnosticLog, TakesTheLibrarysLines) {
    DiagnosticLog log;
    InstallDiagnosticLog(&log);
    std::string image = fixtures::ImagePath("jfs-os2.img");
    ::testing::internal::CaptureStdout();
    VolumeContext volume{};
    ASSERT_EQ(JFSOpen(image.c_str(), &volume), 0u);
    std::vector<std::uint8_t> buffer(512);
    // A read past the end of the device: the device layer says so in a diagnostic line.
    EXPECT_NE(volume.readSectors(&volume, (1ull << 40), 512, buffer.data(), 0), 0u);
    JFSClose(&volume);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    InstallDiagnosticLog(nullptr);
    // The lines stay in the log object after it is no longer the installed one.
    EXPECT_FALSE(log.lines().empty());
}

}  // namespace
}  // namespace nalo
