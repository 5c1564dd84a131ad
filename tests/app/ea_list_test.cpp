// Attribute lists as JFSReadEA returns them, converted and read for a file's name,
// type and icon. Real lists of the kernel's os2 namespace come through the scan test;
// these are the shapes a real writer does not make on demand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ea_list.h"

using namespace nalo;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both words go in low byte first and the length counts the data alone, so "abc" makes a value of
// 2 + 2 + 3 = 7 bytes. Data must stay below 65536 bytes for its length to fit.
Bytes Typed(std::uint16_t type, const std::string& data) {
    Bytes value{static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8),
                static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8)};
    value.insert(value.end(), data.begin(), data.end());
    return value;
}

// A multi-valued value of ASCII entries, with or without the code page word.
Bytes Multi(const std::vector<std::string>& texts, bool withCodePage) {
    Bytes value{0xDF, 0xFF};
    // Without this word the count follows the type directly, so a reader has to find out which of
    // the two layouts it has.
    if (withCodePage) value.insert(value.end(), {0x00, 0x00});
    // Only the low byte of the count is written, which limits a value to 255 texts.
    value.push_back(static_cast<std::uint8_t>(texts.size()));
    value.push_back(0);
    for (const std::string& text : texts) {
        Bytes entry = Typed(kEaAscii, text);
        value.insert(value.end(), entry.begin(), entry.end());
    }
    return value;
}

struct Attribute {
    std::string name;
    Bytes value;
};

// Builds the stored form: a 32-bit total, then for each attribute a zero byte, the name length
// without its terminator, a 16-bit value length, the name, a zero and the value. ".TYPE" with the
// typed "Text" takes 4 + 5 + 1 + 8 = 18 bytes.
Bytes StoredList(const std::vector<Attribute>& attributes) {
    Bytes list(4, 0);
    for (const Attribute& a : attributes) {
        list.push_back(0);
        list.push_back(static_cast<std::uint8_t>(a.name.size()));
        list.push_back(static_cast<std::uint8_t>(a.value.size()));
        list.push_back(static_cast<std::uint8_t>(a.value.size() >> 8));
        list.insert(list.end(), a.name.begin(), a.name.end());
        list.push_back(0);
        list.insert(list.end(), a.value.begin(), a.value.end());
    }
    // The total includes its own four bytes and is known only once the entries are in, so it
    // overwrites the zeros put there first. A list without attributes is 4 bytes long and says 4.
    platform::StoreLe<std::uint32_t>(list.data(), static_cast<std::uint32_t>(list.size()));
    return list;
}

// Pads the list with zeros to the full buffer size and passes the real length apart, so the reader
// must stop at the list's end and not at the buffer's.
NameTypeIcon Read(const Bytes& list) {
    Bytes buffer = list;
    buffer.resize(kEaBufferSize, 0);
    return ReadNameTypeIcon(platform::ByteView(buffer.data(), buffer.size()), static_cast<std::uint32_t>(list.size()));
}

}  // namespace

TEST(ConvertEaList, PadsEachEntryAndLinksThemByOffsets) {
    Bytes source = StoredList({{".TYPE", Typed(kEaAscii, "Text")}, {"A", Typed(kEaBinary, "xyz")}});
    std::size_t translated = 0;
    Bytes converted;
    // The second entry's offset in the source: 4 for the total plus the 18 bytes of the first
    // entry, 22. Conversion moves that entry to 4 + 24 = 28, the value expected in translated.
    std::size_t secondEntry = 4 + 4 + 5 + 1 + 8;
    ASSERT_TRUE(ConvertEaList(platform::ByteView(source.data(), source.size()), converted, kEaBufferSize, secondEntry,
                              &translated));
    // (name + value + 1 + 8 + 3) rounded down to 4: (5 + 8 + 12) & ~3 = 24, (1 + 7 + 12) & ~3 = 20.
    ASSERT_EQ(converted.size(), 4u + 24 + 20);
    EXPECT_EQ(platform::LoadLe<std::uint32_t>(converted.data()), 48u);
    // A link is counted from the start of its own entry, not of the list: the first entry is at 4,
    // the next at 4 + 24 = 28.
    EXPECT_EQ(platform::LoadLe<std::uint32_t>(converted.data() + 4), 24u);
    EXPECT_EQ(platform::LoadLe<std::uint32_t>(converted.data() + 28), 0u) << "the last entry ends the chain";
    EXPECT_EQ(translated, 28u);
    std::vector<EaEntry> entries = PaddedEntries(converted);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "A");
    // The converted value keeps its type and length words, so its data starts 4 bytes in.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[1].value.data()) + 4, 3), "xyz");
}

TEST(ConvertEaList, StopsBeforeTheEntryThatDoesNotFitAndAtTheListEnd) {
    Bytes source = StoredList({{"A", Typed(kEaBinary, std::string(100, 'a'))}, {"B", Typed(kEaBinary, "b")}});
    Bytes converted;
    // The first entry takes (1 + 104 + 12) & ~3 = 116 bytes, so the limit holds it and the total
    // exactly. "B" would need another 16; the call returns false but leaves the first entry in
    // place.
    EXPECT_FALSE(ConvertEaList(platform::ByteView(source.data(), source.size()), converted, 4 + 116));
    EXPECT_EQ(PaddedEntries(converted).size(), 1u);
    Bytes empty = StoredList({});
    EXPECT_TRUE(ConvertEaList(platform::ByteView(empty.data(), empty.size()), converted, kEaBufferSize));
    // The buffer still held an entry from the call before. An empty list has to clear it, and
    // leaves not even a total.
    EXPECT_TRUE(converted.empty());
    // A total length that claims more than the bytes there are reads no further.
    platform::StoreLe<std::uint32_t>(source.data(), 0xFFFFFFF0u);
    EXPECT_TRUE(ConvertEaList(platform::ByteView(source.data(), source.size()), converted, kEaBufferSize));
    EXPECT_EQ(PaddedEntries(converted).size(), 2u);
}

TEST(ReadNameTypeIcon, TakesNameTypeAndIconOfTheirAttributes) {
    // An empty name or type in a case means that field must stay empty. The multi-valued cases
    // show that only the first text is taken, "Other" being dropped, with either header layout.
    struct Case {
        const char* what;
        std::vector<Attribute> attributes;
        std::string name, type;
    } cases[] = {
        {"plain long name and type", {{".LONGNAME", Typed(kEaAscii, "Letter.txt")}, {".TYPE", Typed(kEaAscii, "Plain Text")}},
         "Letter.txt", "Plain Text"},
        {"slash and colon become underscores", {{".LONGNAME", Typed(kEaAscii, "a/b:c")}}, "a_b_c", ""},
        {"drive letter, colon, backslash", {{".LONGNAME", Typed(kEaAscii, "C:\\word")}}, "C__word", ""},
        {"300 characters are cut to 259", {{".LONGNAME", Typed(kEaAscii, std::string(300, 'n'))}}, std::string(259, 'n'), ""},
        {"multi-valued type with code page", {{".TYPE", Multi({"Plain Text", "Other"}, true)}}, "", "Plain Text"},
        {"multi-valued type without code page", {{".TYPE", Multi({"Plain Text", "Other"}, false)}}, "", "Plain Text"},
        {"names are compared with case", {{".longname", Typed(kEaAscii, "x")}}, "", ""},
        {"a later attribute of the same name wins",
         {{".LONGNAME", Typed(kEaAscii, "first")}, {".LONGNAME", Typed(kEaAscii, "second")}}, "second", ""},
        {"a binary long name is not a name", {{".LONGNAME", Typed(kEaBinary, "bin")}}, "", ""},
    };
    for (const Case& c : cases) {
        NameTypeIcon got = Read(StoredList(c.attributes));
        EXPECT_EQ(got.name, c.name) << c.what;
        EXPECT_EQ(got.type, c.type) << c.what;
    }
    // The image is the data behind the type and length words, without those four bytes.
    NameTypeIcon icon = Read(StoredList({{".ICON", Typed(kEaIcon, "CI-image")}}));
    EXPECT_EQ(std::string(icon.iconImage.begin(), icon.iconImage.end()), "CI-image");
}

TEST(ReadNameTypeIcon, TakesNothingWhenTheLengthDiffersFromTheExpectedSize) {
    Bytes list = StoredList({{".LONGNAME", Typed(kEaAscii, "Letter.txt")}});
    list.resize(kEaBufferSize, 0);
    // The list's own total is 4 + 4 + 9 + 1 + 14 = 32, so an expected size of 999 rejects an
    // otherwise good list.
    NameTypeIcon got = ReadNameTypeIcon(platform::ByteView(list.data(), list.size()), 999);
    EXPECT_TRUE(got.name.empty());
}

TEST(EaValueSize, KnowsTheHandledTypesAndRefusesTheRest) {
    Bytes text = Typed(kEaAscii, "abc");
    EXPECT_EQ(EaValueSize(platform::ByteView(text.data(), text.size())), 7u);
    for (bool codePage : {true, false}) {
        // The entries take 6 and 7 bytes. With the code page word the header is 6 bytes and the
        // sum 19, without it 4 and 17.
        Bytes multi = Multi({"ab", "cde"}, codePage);
        EXPECT_EQ(EaValueSize(platform::ByteView(multi.data(), multi.size())), multi.size()) << codePage;
    }
    Bytes unknown = Typed(0x1234, "abc");
    EXPECT_EQ(EaValueSize(platform::ByteView(unknown.data(), unknown.size())), kEaUnknownSize);
    Bytes cut = Typed(kEaAscii, "abcdef");
    // The length word still says 6, which makes 10 bytes with the header, while only 6 are left.
    cut.resize(6);
    EXPECT_EQ(EaValueSize(platform::ByteView(cut.data(), cut.size())), kEaUnknownSize) << "longer than its bytes";
    // A multi-valued value that nests itself until the bytes run out.
    Bytes nested;
    // Each six-byte header announces one entry, and that entry is the next header. The 2000th
    // announces one with no bytes behind it, so the unknown size has to come back through all the
    // levels.
    for (int i = 0; i < 2000; ++i) nested.insert(nested.end(), {0xDF, 0xFF, 0x00, 0x00, 0x01, 0x00});
    EXPECT_EQ(MultiValueSize(platform::ByteView(nested.data(), nested.size())), kEaUnknownSize);
}

TEST(CleanName, ReplacesTheFourteenCharacters) {
    // Thirteen of the characters stand between "a" and "z". The zero is added as a char, because a
    // zero inside the literal would end the string built from it.
    std::string name = std::string("a/\n\r\t\f?*\\<>|\":z") + '\0' + "q";
    CleanName(name);
    EXPECT_EQ(name, "a" + std::string(13, '_') + "z_q");
}
