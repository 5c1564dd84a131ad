// The UTF-8 the name conversion falls back on: every letter kept, surrogate pairs joined,
// and a cut (at a letter's end) told, never silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics.h"
#include "name_conversion.h"

namespace {

std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}

}  // namespace

TEST(NameConversion, Utf8KeepsEveryLetterAndSaysWhenItCuts) {
    struct Case {
        std::vector<std::uint16_t> name;
        std::size_t room;
        std::string written;
        std::uint32_t code;
    } cases[] = {
        {{'c', 'a', 'f', 0xE9}, 16, "caf\xC3\xA9", 0},
        {{0x41F, 0x440}, 16, "\xD0\x9F\xD1\x80", 0},
        {{0xD83D, 0xDE00, '!'}, 16, "\xF0\x9F\x98\x80!", 0},   // a pair is one letter
        {{0xDC00, 'x'}, 16, "\xEF\xBF\xBDx", 0},               // a lone surrogate
        {{'a', 0x20AC, 'b'}, 4, "a", readers::kNameCut},        // the euro sign needs 3 bytes
        {{'a', 'b', 'c'}, 4, "abc", 0},
    };
    platform::SetDiagnosticSink([](const char* text) { Lines().push_back(text); });
    for (const Case& c : cases) {
        Lines().clear();
        std::string buffer(c.room, '\x7F');
        EXPECT_EQ(readers::WriteAsUtf8(c.name.data(), c.name.size(), buffer.data(), c.room), c.code) << c.written;
        EXPECT_EQ(std::string(buffer.c_str()), c.written);
        EXPECT_EQ(Lines().size(), c.code == 0 ? 0u : 1u) << c.written;
    }
    platform::SetDiagnosticSink(nullptr);
}
