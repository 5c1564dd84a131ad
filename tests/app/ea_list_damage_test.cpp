// Attribute lists damaged the ways a volume can hand them over: lengths past the list,
// short reads, flipped bytes, links out of the list, counts past the entries.
#include <gtest/gtest.h>

#include <functional>

#include "ea_builders.h"
#include "ea_list.h"

using namespace nalo;
using eatest::Ascii;
using eatest::Bytes;
using eatest::MultiValue;
using eatest::StoredList;
using eatest::Typed;

namespace {

platform::ByteView View(const Bytes& bytes) { return platform::ByteView(bytes.data(), bytes.size()); }

TEST(DamagedEaList, ConvertsOnlyTheEntriesThatLieInside) {
    const Bytes good = StoredList({{"A", Bytes(10, 1)}, {"B", Bytes(10, 2)}});
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::size_t entries;
    };
    // The first entry starts at offset 4, behind the 32-bit total, so 4 + 1 is its name length and
    // 4 + 2 the low byte of its value length. 0xFF there claims 255 bytes, more than the whole
    // list has.
    const Case cases[] = {
        {"value length beyond the total", [](Bytes& b) { b[4 + 2] = 0xFF; }, 0},
        {"name length beyond the total", [](Bytes& b) { b[4 + 1] = 0xFF; }, 0},
        {"second entry cut by the total", [](Bytes& b) { eatest::Patch32(b, 0, static_cast<std::uint32_t>(b.size() - 1)); }, 1},
        {"total below its own field", [](Bytes& b) { eatest::Patch32(b, 0, 2); }, 0},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so one damage does not add to the next.
        Bytes source = good;
        c.damage(source);
        Bytes converted;
        ConvertEaList(View(source), converted, kEaBufferSize);
        EXPECT_EQ(PaddedEntries(converted).size(), c.entries) << c.what;
    }
    // The total still names the whole list while the view ends earlier, at 0 to size - 1 bytes.
    // Only an upper bound is checked, as the count depends on where the cut falls.
    for (std::size_t length = 0; length < good.size(); ++length) {
        Bytes converted;
        ConvertEaList(platform::ByteView(good.data(), length), converted, kEaBufferSize);
        EXPECT_LE(PaddedEntries(converted).size(), 2u) << length;
    }
}

TEST(DamagedEaList, LinkPastTheListEndsTheWalk) {
    Bytes source = StoredList({{"A", Bytes{1}}, {"B", Bytes{2}}});
    Bytes converted;
    ASSERT_TRUE(ConvertEaList(View(source), converted, kEaBufferSize));
    // Offset 4 holds the first entry's link to the next. The first entry itself stays readable, so
    // one is still found.
    eatest::Patch32(converted, 4, 0x7FFFFFF0u);
    EXPECT_EQ(PaddedEntries(converted).size(), 1u);
}

TEST(DamagedEaList, ValueSizesOfDamagedValuesAreUnknown) {
    const Bytes ascii = Ascii("hello");
    struct Case {
        const char* what;
        Bytes value;
        std::uint16_t size;
    };
    // "hello" takes 2 + 2 + 5 = 9 bytes and a multi-valued header 6, so the nested value is 6 + 15
    // + 9 = 30. The third value counts 3 entries but holds one, of length 0.
    const Case cases[] = {
        {"nested multi-valued", MultiValue({MultiValue({ascii}), ascii}), 6 + (6 + 9) + 9},
        {"multi-valued holding an unknown type", MultiValue({ascii, Typed(0x1234, {})}), kEaUnknownSize},
        {"count beyond the entries", Bytes{0xDF, 0xFF, 0, 0, 3, 0, 0xFD, 0xFF, 0, 0}, kEaUnknownSize},
        {"no length word", Bytes{0xFD, 0xFF}, kEaUnknownSize},
        {"no type word", Bytes{0xFD}, kEaUnknownSize},
    };
    for (const Case& c : cases) EXPECT_EQ(EaValueSize(View(c.value)), c.size) << c.what;
}

TEST(DamagedEaList, ReadNameTypeIconSurvivesEveryTruncationAndByteFlip) {
    const Bytes list = StoredList({{".LONGNAME", Ascii("Read me.txt")},
                                   {".TYPE", MultiValue({Ascii("Plain Text")})},
                                   {".ICON", Typed(0xFFF9, Bytes(20, 'I'))}});
    // Nothing is compared here: the calls only have to return, for each length from 0 to the whole
    // list.
    for (std::size_t length = 0; length <= list.size(); ++length)
        ReadNameTypeIcon(platform::ByteView(list.data(), length), static_cast<std::uint32_t>(list.size()));
    for (std::size_t at = 0; at < list.size(); ++at) {
        Bytes damaged = list;
        damaged[at] ^= 0xFF;
        NameTypeIcon found = ReadNameTypeIcon(View(damaged), static_cast<std::uint32_t>(list.size()));
        // 259 is the cut for long names; an image cannot exceed the list it came from.
        EXPECT_LE(found.name.size(), 259u);
        EXPECT_LE(found.iconImage.size(), list.size());
    }
}

}  // namespace
