// The binary values the application keeps in the user profile under "Nalo", byte for
// byte, and the flag computation of RestoreWindowPos. Plain logic over byte buffers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace nalo {

inline constexpr const char* kProfileApp = "Nalo";
inline constexpr const char* kFrameWinPosKey = "FrameWinPos";
inline constexpr const char* kFilesWinFcKey = "FilesWinFC";
inline constexpr const char* kViewPosKey = "ViewPos";
inline constexpr const char* kViewFcKey = "ViewFC";
inline constexpr const char* kVisibleColumnsKey = "visibleColumns";
// The list's column widths and order, the folder of the image opened last, the volumes
// opened last (texts of the window's own).
inline constexpr const char* kColumnLayoutKey = "ColumnLayout";
inline constexpr const char* kLastImageFolderKey = "LastImageFolder";
inline constexpr const char* kRecentVolumesKey = "RecentVolumes";

inline constexpr std::uint32_t SWP_SIZE = 0x0001;
inline constexpr std::uint32_t SWP_MOVE = 0x0002;
inline constexpr std::uint32_t SWP_ZORDER = 0x0004;
inline constexpr std::uint32_t SWP_SHOW = 0x0008;
inline constexpr std::uint32_t SWP_HIDE = 0x0010;
inline constexpr std::uint32_t SWP_ACTIVATE = 0x0080;
inline constexpr std::uint32_t SWP_MINIMIZE = 0x0400;
inline constexpr std::uint32_t SWP_MAXIMIZE = 0x0800;

// 48 bytes: the window's SWP (state flags, size, bottom-left position in parent
// coordinates with y growing upwards, two handles, two reserved words) and its six
// frame words (normal rectangle and minimized position).
struct WindowPosBlock {
    static constexpr std::size_t kSize = 48;
    std::uint32_t fl = 0;
    std::int32_t cy = 0, cx = 0, y = 0, x = 0;
    std::uint32_t hwndInsertBehind = 0, hwnd = 0;
    std::uint32_t reserved[2] = {0, 0};
    // QWS_XRESTORE, QWS_YRESTORE, QWS_CXRESTORE, QWS_CYRESTORE, QWS_XMINIMIZE, QWS_YMINIMIZE
    std::int16_t frameWords[6] = {0, 0, 0, 0, 0, 0};

    std::array<std::uint8_t, kSize> encode() const;
    // Nothing for a value shorter than the block (damaged or written by another program).
    static std::optional<WindowPosBlock> decode(std::span<const std::uint8_t> bytes);
};

struct RestoreOptions {
    bool activate = false;
    bool clampToScreen = false;
    bool forceMinimize = false;
    bool forceMaximize = false;
    bool hidden = false;
};

struct WindowPlacement {
    std::uint32_t flags = 0;
    std::int32_t x = 0, y = 0, cx = 0, cy = 0;
};

// What RestoreWindowPos sets: the flags from the stored state and the options, the
// position moved back onto a smaller screen when asked.
WindowPlacement ComputeRestore(const WindowPosBlock& block, const RestoreOptions& options,
                               std::int32_t screenWidth, std::int32_t screenHeight);

// 82 bytes: foreground present (4), RGB as blue, green, red (3), background present
// (4), RGB (3), font present (4), font name and size such as "9.WarpSans" (64).
struct PresParamBlock {
    static constexpr std::size_t kSize = 82;
    static constexpr std::size_t kFontSize = 64;
    bool hasForeground = false;
    std::uint8_t foreground[3] = {0, 0, 0};  // blue, green, red
    bool hasBackground = false;
    std::uint8_t background[3] = {0, 0, 0};
    bool hasFont = false;
    std::string font;  // at most 63 characters

    std::array<std::uint8_t, kSize> encode() const;
    static std::optional<PresParamBlock> decode(std::span<const std::uint8_t> bytes);
};

// One byte per column of the deleted-file list (menu items 350 to 359); all visible
// when the value is missing or shorter than ten bytes.
inline constexpr std::size_t kColumnCount = 10;
std::array<bool, kColumnCount> DecodeVisibleColumns(std::optional<std::span<const std::uint8_t>> bytes);
std::array<std::uint8_t, kColumnCount> EncodeVisibleColumns(const std::array<bool, kColumnCount>& visible);

// A font text "size.Face[ Bold][ Italic]" split up; nothing when it has no size.
struct FontSpec {
    int pointSize = 0;
    std::string face;
    bool bold = false;
    bool italic = false;
};
std::optional<FontSpec> ParseFontNameSize(const std::string& text);
std::string FontNameSize(const FontSpec& font);

// The program directory: the directory of `programPath` with a trailing '/'.
std::string ProgramDirectoryOf(const std::string& programPath);
// The directory of the running program file, from /proc/self/exe.
std::string RunningProgramDirectory();

struct AppEnvironment {
    std::int16_t iconWidth = 32, iconHeight = 32;
    std::int16_t screenWidth = 1024, screenHeight = 768;
    std::string programDirectory;
};

}  // namespace nalo
