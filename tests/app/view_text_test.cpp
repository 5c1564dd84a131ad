// The cleaning of viewed bytes, the hex dump and the byte search of the content search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_search.h"
#include "view_text.h"

using namespace nalo;

namespace {

std::vector<std::size_t> LineLengths(const std::vector<std::uint8_t>& bytes) {
    // Starts with one open line, so bytes without a line feed give one length and a final line
    // feed adds a 0. The line feed itself is not counted.
    std::vector<std::size_t> lengths{0};
    for (std::uint8_t byte : bytes) {
        if (byte == '\n') lengths.push_back(0);
        else ++lengths.back();
    }
    return lengths;
}

TEST(SanitizeViewText, BreaksLongLinesOverwritingTheByteAtTheBreak) {
    std::vector<std::uint8_t> bytes(700, 'a');
    SanitizeViewText(bytes.data(), bytes.size());
    // The line feeds replace the bytes at 301 and 602 and nothing is inserted, so the size stays
    // the same: 301 + 1 + 300 + 1 + 97 = 700.
    EXPECT_EQ(LineLengths(bytes), (std::vector<std::size_t>{301, 300, 97}));
    EXPECT_EQ(bytes[301], '\n');
    EXPECT_EQ(bytes[602], '\n');
}

TEST(SanitizeViewText, BlanksNulAndFFAndRestartsAtLineFeeds) {
    std::vector<std::uint8_t> bytes(400, 'b');
    bytes[0] = 0x00;
    bytes[1] = 0xFF;
    bytes[2] = 0x07;
    bytes[200] = '\n';
    SanitizeViewText(bytes.data(), bytes.size());
    EXPECT_EQ(bytes[0], ' ');
    EXPECT_EQ(bytes[1], ' ');
    EXPECT_EQ(bytes[2], 0x07) << "other control characters stay";
    // The line feed at 200 restarts the count, leaving 199 bytes after it; counted from the start,
    // a break would have fallen at 301.
    EXPECT_EQ(LineLengths(bytes), (std::vector<std::size_t>{200, 199}));
}

TEST(HexDump, OffsetBytesAndCharacters) {
    std::string text = "Hello, hex dump!\x01\xff";
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // A row shows 16 bytes. The short second row is padded to the same character column: 15
    // characters and 45 blanks make 60.
    EXPECT_EQ(HexDump(bytes, 0x10000),
              "00010000  48 65 6c 6c 6f 2c 20 68  65 78 20 64 75 6d 70 21  Hello, hex dump!\n"
              "00010010  01 ff" + std::string(45, ' ') + "..\n");
    EXPECT_EQ(HexDump({}), "");
}

TEST(LooksLikeText, TextAndBinary) {
    std::string text = "line one\r\nline\ttwo\n";
    EXPECT_TRUE(LooksLikeText(std::vector<std::uint8_t>(text.begin(), text.end())));
    EXPECT_FALSE(LooksLikeText(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D}));
}

TEST(FindBytes, PositionsAndLengths) {
    auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    EXPECT_TRUE(FindBytes(bytes("xxabc"), bytes("abc")));
    EXPECT_TRUE(FindBytes(bytes("abc"), bytes("abc")));
    // A pattern longer than the data is simply not found.
    EXPECT_FALSE(FindBytes(bytes("ab"), bytes("abc")));
    EXPECT_FALSE(FindBytes(bytes("abxc"), bytes("abc")));
    // Only ASCII letters are raised; the byte 0xE9 keeps its value.
    std::vector<std::uint8_t> upper = bytes("aBc-\xe9");
    UpperCaseBytes(upper);
    EXPECT_EQ(upper, bytes("ABC-\xe9"));
}

}  // namespace
