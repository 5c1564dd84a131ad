/*
 * Translates profile values between byte buffers and structs, and works out window placement, font
 * texts and the program directory. The encode and decode functions are pairs that must agree on
 * every offset and length, because stored values carry no version or field names. Decoding checks
 * the length before it reads; the block decoders return nothing for a short buffer, while the
 * column decoder falls back to all visible. ComputeRestore takes a decoded block and only
 * calculates, leaving it to the caller to act on the flags.
 */
#include "profile_blocks.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "little_endian.h"

namespace nalo {

using platform::ByteView;
using platform::LoadLe;
using platform::StoreLe;

// The height precedes the width and y precedes x in the stored layout. Changing an offset here
// without decode would misread every value already saved.
std::array<std::uint8_t, WindowPosBlock::kSize> WindowPosBlock::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    StoreLe<std::uint32_t>(&bytes[0], fl);
    StoreLe<std::int32_t>(&bytes[4], cy);
    StoreLe<std::int32_t>(&bytes[8], cx);
    StoreLe<std::int32_t>(&bytes[12], y);
    StoreLe<std::int32_t>(&bytes[16], x);
    StoreLe<std::uint32_t>(&bytes[20], hwndInsertBehind);
    StoreLe<std::uint32_t>(&bytes[24], hwnd);
    StoreLe<std::uint32_t>(&bytes[28], reserved[0]);
    StoreLe<std::uint32_t>(&bytes[32], reserved[1]);
    // The last word starts at 36 + 2 * 5 = 46 and so ends exactly at the 48 bytes of the block.
    for (int i = 0; i < 6; ++i) StoreLe<std::int16_t>(&bytes[36 + 2 * i], frameWords[i]);
    return bytes;
}

std::optional<WindowPosBlock> WindowPosBlock::decode(std::span<const std::uint8_t> bytes) {
    // Only shorter values are refused; bytes beyond the block are ignored.
    if (bytes.size() < kSize) return std::nullopt;
    const std::uint8_t* b = bytes.data();
    WindowPosBlock block;
    block.fl = LoadLe<std::uint32_t>(b);
    block.cy = LoadLe<std::int32_t>(b + 4);
    block.cx = LoadLe<std::int32_t>(b + 8);
    block.y = LoadLe<std::int32_t>(b + 12);
    block.x = LoadLe<std::int32_t>(b + 16);
    block.hwndInsertBehind = LoadLe<std::uint32_t>(b + 20);
    block.hwnd = LoadLe<std::uint32_t>(b + 24);
    block.reserved[0] = LoadLe<std::uint32_t>(b + 28);
    block.reserved[1] = LoadLe<std::uint32_t>(b + 32);
    for (int i = 0; i < 6; ++i) block.frameWords[i] = LoadLe<std::int16_t>(b + 36 + 2 * i);
    return block;
}

namespace {

// a - b held within 32 bits: a stored size may be anything another program wrote.
std::int32_t SaturatedDifference(std::int32_t a, std::int32_t b) {
    // The subtraction is done in 64 bits because it can leave the 32-bit range: 1024 -
    // (-2147483648) is 2147484672, which is then held at 2147483647.
    const std::int64_t difference = std::int64_t{a} - b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(difference, INT32_MIN, INT32_MAX));
}

}  // namespace

WindowPlacement ComputeRestore(const WindowPosBlock& block, const RestoreOptions& options,
                               std::int32_t screenWidth, std::int32_t screenHeight) {
    WindowPlacement placement{SWP_SIZE | SWP_MOVE | SWP_SHOW, block.x, block.y, block.cx, block.cy};
    if (options.activate && !options.hidden) placement.flags |= SWP_ACTIVATE;
    // If a block carries both state bits, maximized wins.
    if (block.fl & SWP_MAXIMIZE) placement.flags |= SWP_MAXIMIZE;
    else if (block.fl & SWP_MINIMIZE) placement.flags |= SWP_MINIMIZE;
    // The stored state is cleared before the forced one is set: 0x080B (size, move, show,
    // maximize) becomes 0x040B. Maximizing is handled after minimizing, so it wins when both are
    // forced.
    if (options.forceMinimize) placement.flags = (placement.flags & ~(SWP_MAXIMIZE | SWP_MINIMIZE)) | SWP_MINIMIZE;
    if (options.forceMaximize) placement.flags = (placement.flags & ~(SWP_MAXIMIZE | SWP_MINIMIZE)) | SWP_MAXIMIZE;
    // Show is removed as hide is added, so the two never appear together.
    if (options.hidden) placement.flags = (placement.flags & ~SWP_SHOW) | SWP_HIDE;
    if (options.clampToScreen) {
        // With a screen 1024 wide, a window stored at x 1500 with width 600 moves to 1024 - 600 =
        // 424, its right edge on the screen's edge. The same sum for y, which grows upwards, puts
        // the top edge at the top of the screen.
        if (placement.x > screenWidth) placement.x = SaturatedDifference(screenWidth, placement.cx);
        if (placement.y > screenHeight) placement.y = SaturatedDifference(screenHeight, placement.cy);
    }
    return placement;
}

// The fields are packed without padding (4 + 3 + 4 + 3 + 4 + 64 = 82), so the later numbers start
// at the unaligned offsets 7 and 14 and the struct cannot be copied as a whole.
std::array<std::uint8_t, PresParamBlock::kSize> PresParamBlock::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    StoreLe<std::uint32_t>(&bytes[0], hasForeground ? 1 : 0);
    std::memcpy(&bytes[4], foreground, 3);
    StoreLe<std::uint32_t>(&bytes[7], hasBackground ? 1 : 0);
    std::memcpy(&bytes[11], background, 3);
    StoreLe<std::uint32_t>(&bytes[14], hasFont ? 1 : 0);
    // At most 63 bytes are copied into the zero-filled array, so a terminating zero always follows
    // the text.
    std::memcpy(&bytes[18], font.data(), std::min(font.size(), kFontSize - 1));
    return bytes;
}

std::optional<PresParamBlock> PresParamBlock::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kSize) return std::nullopt;
    const std::uint8_t* b = bytes.data();
    PresParamBlock block;
    // Any nonzero number counts as present, although encode writes only 1.
    block.hasForeground = LoadLe<std::uint32_t>(b) != 0;
    std::memcpy(block.foreground, b + 4, 3);
    block.hasBackground = LoadLe<std::uint32_t>(b + 7) != 0;
    std::memcpy(block.background, b + 11, 3);
    block.hasFont = LoadLe<std::uint32_t>(b + 14) != 0;
    const char* font = reinterpret_cast<const char*>(b + 18);
    // The search for the zero stops at the field's 64 bytes, so a text without a terminator is not
    // read past the end of the block.
    block.font.assign(font, strnlen(font, kFontSize));
    return block;
}

std::array<bool, kColumnCount> DecodeVisibleColumns(std::optional<std::span<const std::uint8_t>> bytes) {
    std::array<bool, kColumnCount> visible;
    visible.fill(true);
    // A short value is dropped as a whole; its bytes are not applied to the first columns.
    if (!bytes || bytes->size() < kColumnCount) return visible;
    for (std::size_t i = 0; i < kColumnCount; ++i) visible[i] = (*bytes)[i] != 0;
    return visible;
}

std::array<std::uint8_t, kColumnCount> EncodeVisibleColumns(const std::array<bool, kColumnCount>& visible) {
    std::array<std::uint8_t, kColumnCount> bytes{};
    for (std::size_t i = 0; i < kColumnCount; ++i) bytes[i] = visible[i] ? 1 : 0;
    return bytes;
}

std::optional<FontSpec> ParseFontNameSize(const std::string& text) {
    std::size_t dot = text.find('.');
    // The first dot ends the size, so a face may contain dots itself. One to three digits must
    // precede it, which limits sizes to 999.
    if (dot == std::string::npos || dot == 0 || dot > 3) return std::nullopt;
    FontSpec font;
    for (std::size_t i = 0; i < dot; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        font.pointSize = font.pointSize * 10 + (text[i] - '0');
    }
    if (font.pointSize == 0) return std::nullopt;
    font.face = text.substr(dot + 1);
    // Style words are peeled off the end until a pass finds none, so their order does not matter.
    // For "9.WarpSans Bold Italic" the first pass removes " Italic", the second " Bold", and the
    // third ends the loop.
    for (bool found = true; found;) {
        found = false;
        for (auto [word, flag] : {std::pair{" Bold", &font.bold}, std::pair{" Italic", &font.italic}}) {
            std::size_t length = std::strlen(word);
            // The face must be longer than the word, so stripping never empties it.
            if (font.face.size() > length && font.face.compare(font.face.size() - length, length, word) == 0) {
                font.face.resize(font.face.size() - length);
                *flag = found = true;
            }
        }
    }
    // This catches a text such as "9.", which has a size but no face.
    if (font.face.empty()) return std::nullopt;
    return font;
}

// ParseFontNameSize reads the result back only for sizes from 1 to 999 and a face that is not
// empty.
std::string FontNameSize(const FontSpec& font) {
    std::string text = std::to_string(font.pointSize) + "." + font.face;
    if (font.bold) text += " Bold";
    if (font.italic) text += " Italic";
    return text;
}

std::string ProgramDirectoryOf(const std::string& programPath) {
    std::size_t slash = programPath.rfind('/');
    if (slash == std::string::npos) return "./";
    std::string directory = programPath.substr(0, slash);
    // For "/nalo" the part before the slash is empty and the result is "/"; "/usr/bin/nalo" gives
    // "/usr/bin/".
    if (directory.empty() || directory.back() != '/') directory += '/';
    return directory;
}

std::string RunningProgramDirectory() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure gives -1 and falls back to the current directory.
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "./";
    return ProgramDirectoryOf(std::string(path, static_cast<std::size_t>(length)));
}

}  // namespace nalo
