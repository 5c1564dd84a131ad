// Attribute lists: conversion between the stored and the application's layout, typed
// value sizes, and what the scan takes from a list, with damaged lists among them.
#include "ea_list.h"

#include <gtest/gtest.h>

#include "ea_builders.h"

using namespace nalo;
using eatest::Ascii;
using eatest::Bytes;
using eatest::MultiValue;
using eatest::StoredList;
using eatest::Typed;

namespace {

platform::ByteView View(const Bytes& bytes) { return platform::ByteView(bytes.data(), bytes.size()); }
Bytes Of(platform::ByteView view) { return Bytes(view.data(), view.data() + view.size()); }

std::uint32_t Word32(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

TEST(ConvertEaList, PadsEntriesLinksThemAndTranslatesAnOffset) {
    // Entry sizes: 8 + 5 + 1 + 7 = 21 -> 24, 8 + 2 + 1 + 4 = 15 -> 16, 8 + 3 + 1 + 1 = 13 -> 16.
    Bytes source = StoredList({{".NAME", Ascii("abc")}, {"XY", Bytes{1, 2, 3, 4}}, {"ZED", Bytes{9}}});
    Bytes converted;
    std::size_t translated = 0;
    const std::size_t secondStored = 4 + 4 + 5 + 1 + 7;
    ASSERT_TRUE(ConvertEaList(View(source), converted, kEaBufferSize, secondStored, &translated));
    EXPECT_EQ(Word32(converted, 0), 4u + 24 + 16 + 16);
    EXPECT_EQ(Word32(converted, 4), 24u);
    EXPECT_EQ(Word32(converted, 28), 16u);
    EXPECT_EQ(Word32(converted, 44), 0u) << "the last entry links to nothing";
    EXPECT_EQ(translated, 28u);
    EXPECT_EQ(converted[4 + 24 - 1], 0) << "padding is zero";

    std::vector<EaEntry> entries = PaddedEntries(converted);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, ".NAME");
    EXPECT_EQ(Of(entries[0].value), Ascii("abc"));
    EXPECT_EQ(entries[1].name, "XY");
    EXPECT_EQ(entries[2].name, "ZED");
    EXPECT_EQ(Of(entries[2].value), Bytes{9});
}

TEST(ConvertEaList, EmptyListWritesNothing) {
    Bytes converted;
    const Bytes empty{4, 0, 0, 0};
    EXPECT_TRUE(ConvertEaList(View(empty), converted, kEaBufferSize));
    EXPECT_TRUE(PaddedEntries(converted).empty());
}

TEST(ConvertEaList, StopsBeforeTheEntryThatDoesNotFit) {
    Bytes source = StoredList({{"A", Bytes(100, 1)}, {"B", Bytes(100, 2)}, {"C", Bytes(100, 3)}});
    // Each converted entry: 8 + 1 + 1 + 100 = 110 -> 112; room for two.
    Bytes converted;
    EXPECT_FALSE(ConvertEaList(View(source), converted, 4 + 2 * 112 + 50));
    std::vector<EaEntry> entries = PaddedEntries(converted);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "B");
    EXPECT_EQ(Word32(converted, 0), 4u + 2 * 112);
}

TEST(ConvertEaList, DamagedListsConvertWhatLiesInside) {
    Bytes good = StoredList({{"A", Bytes(10, 1)}, {"B", Bytes(10, 2)}});
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::size_t entries;
    };
    const Case cases[] = {
        {"value length beyond the total", [](Bytes& b) { b[4 + 2] = 0xFF; }, 0},
        {"second entry cut by the total", [](Bytes& b) { eatest::Patch32(b, 0, static_cast<std::uint32_t>(b.size() - 1)); }, 1},
        {"total beyond the buffer", [](Bytes& b) { eatest::Patch32(b, 0, 0xFFFFFFF0u); }, 2},
        {"name length beyond the total", [](Bytes& b) { b[4 + 1] = 0xFF; }, 0},
        {"total below its own field", [](Bytes& b) { eatest::Patch32(b, 0, 2); }, 0},
    };
    for (const Case& c : cases) {
        Bytes source = good;
        c.damage(source);
        Bytes converted;
        ConvertEaList(View(source), converted, kEaBufferSize);
        EXPECT_EQ(PaddedEntries(converted).size(), c.entries) << c.what;
    }
    // Every prefix of a list, as a short read would leave it.
    for (std::size_t length = 0; length < good.size(); ++length) {
        Bytes converted;
        ConvertEaList(platform::ByteView(good.data(), length), converted, kEaBufferSize);
        EXPECT_LE(PaddedEntries(converted).size(), 2u);
    }
}

TEST(PaddedEntries, LinksPastTheListEndTheWalk) {
    Bytes source = StoredList({{"A", Bytes{1}}, {"B", Bytes{2}}});
    Bytes converted;
    ASSERT_TRUE(ConvertEaList(View(source), converted, kEaBufferSize));
    eatest::Patch32(converted, 4, 0x7FFFFFF0u);
    EXPECT_EQ(PaddedEntries(converted).size(), 1u);
}

TEST(EaValueSize, ByType) {
    const Bytes ascii = Ascii("hello");
    struct Case {
        const char* what;
        Bytes value;
        std::uint16_t size;
    };
    const Case cases[] = {
        {"ascii", ascii, 9},
        {"binary", Typed(0xFFFE, Bytes(7, 0)), 11},
        {"bitmap", Typed(0xFFFB, Bytes(1, 0)), 5},
        {"metafile", Typed(0xFFFA, {}), 4},
        {"icon", Typed(0xFFF9, Bytes(3, 0)), 7},
        {"asn.1", Typed(0xFFDD, Bytes(2, 0)), 6},
        {"multi-valued with code page", MultiValue({ascii, ascii}), 6 + 9 + 9},
        {"multi-valued without code page", MultiValue({ascii, ascii}, false), 4 + 9 + 9},
        {"nested multi-valued", MultiValue({MultiValue({ascii}), ascii}), 6 + (6 + 9) + 9},
                {"unknown type", Typed(0x1234, Bytes(3, 0)), kEaUnknownSize},
        {"multi-valued holding an unknown type", MultiValue({ascii, Typed(0x1234, {})}), kEaUnknownSize},
        {"length beyond the buffer", Bytes{0xFD, 0xFF, 10, 0, 'a'}, kEaUnknownSize},
        {"count beyond the entries", Bytes{0xDF, 0xFF, 0, 0, 3, 0, 0xFD, 0xFF, 0, 0}, kEaUnknownSize},
        {"no length word", Bytes{0xFD, 0xFF}, kEaUnknownSize},
    };
    for (const Case& c : cases) EXPECT_EQ(EaValueSize(View(c.value)), c.size) << c.what;
}

TEST(EaValueSize, DeepNestingIsRefused) {
    Bytes value = Ascii("x");
    for (int i = 0; i < 100; ++i) value = MultiValue({value});
    EXPECT_EQ(MultiValueSize(View(value)), kEaUnknownSize);
}

TEST(CleanName, ReplacesTheFourteenUnfitCharacters) {
    std::string text("a/b\nc\rd\te\0f\fg?h*i\\j<k>l|m\"n:o", 29);
    CleanName(text);
    EXPECT_EQ(text, "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o");
    std::string drive = "C:\\Letters";
    CleanName(drive);
    EXPECT_EQ(drive, "C__Letters");
}

TEST(ReadNameTypeIcon, TakesNameTypeAndIcon) {
    const Bytes icon = Typed(0xFFF9, Bytes{'C', 'I', 1, 2, 3});
    Bytes list = StoredList({{".LONGNAME", Ascii("D:\\Letters: to Anna")},
                             {".TYPE", MultiValue({Ascii("Plain Text"), Ascii("OS/2 Command File")})},
                             {".ICON", icon}});
    NameTypeIcon found = ReadNameTypeIcon(View(list), static_cast<std::uint32_t>(list.size()));
    EXPECT_EQ(found.name, "D__Letters_ to Anna");
    EXPECT_EQ(found.type, "Plain Text");
    EXPECT_EQ(found.iconImage, (Bytes{'C', 'I', 1, 2, 3}));
}

TEST(ReadNameTypeIcon, CutsToCapacityAndReadsBothMultiValueForms) {
    Bytes list = StoredList({{".LONGNAME", Ascii(std::string(300, 'n'))}});
    EXPECT_EQ(ReadNameTypeIcon(View(list), static_cast<std::uint32_t>(list.size())).name, std::string(259, 'n'));
    for (bool withCodePage : {true, false}) {
        Bytes typed = StoredList({{".TYPE", MultiValue({Ascii("Bitmap"), Ascii("Icon")}, withCodePage)}});
        EXPECT_EQ(ReadNameTypeIcon(View(typed), static_cast<std::uint32_t>(typed.size())).type, "Bitmap") << withCodePage;
    }
    Bytes plain = StoredList({{".TYPE", Ascii("Plain Text")}});
    EXPECT_EQ(ReadNameTypeIcon(View(plain), static_cast<std::uint32_t>(plain.size()), 260, 6).type, "Plain");
}

TEST(ReadNameTypeIcon, TakesNothingFromAListOfAnotherSizeOrOtherTypes) {
    Bytes list = StoredList({{".LONGNAME", Ascii("name")}, {".TYPE", Ascii("type")}});
    NameTypeIcon mismatch = ReadNameTypeIcon(View(list), static_cast<std::uint32_t>(list.size() + 1));
    EXPECT_TRUE(mismatch.name.empty() && mismatch.type.empty() && mismatch.iconImage.empty());

    Bytes others = StoredList({{".longname", Ascii("case matters")},
                               {".LONGNAME", Typed(0xFFFE, Bytes{'b'})},
                               {".ICON", Ascii("not an icon")},
                               {".LONGNAME", Ascii("later one wins")}});
    NameTypeIcon found = ReadNameTypeIcon(View(others), static_cast<std::uint32_t>(others.size()));
    EXPECT_EQ(found.name, "later one wins");
    EXPECT_TRUE(found.iconImage.empty());
}

TEST(ReadNameTypeIcon, SurvivesEveryTruncationAndByteFlip) {
    Bytes list = StoredList({{".LONGNAME", Ascii("Read me.txt")},
                             {".TYPE", MultiValue({Ascii("Plain Text")})},
                             {".ICON", Typed(0xFFF9, Bytes(20, 'I'))}});
    for (std::size_t length = 0; length <= list.size(); ++length)
        ReadNameTypeIcon(platform::ByteView(list.data(), length), static_cast<std::uint32_t>(list.size()));
    for (std::size_t at = 0; at < list.size(); ++at) {
        Bytes damaged = list;
        damaged[at] ^= 0xFF;
        NameTypeIcon found = ReadNameTypeIcon(View(damaged), static_cast<std::uint32_t>(list.size()));
        EXPECT_LE(found.name.size(), 259u);
    }
}

}  // namespace
