// Language files: their format, the lookup order of the two tables, the LANG rules,
// the error box texts and the checked formatting of format texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "language.h"
#include "text_format.h"

namespace nalo {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own in the temporary directory, named after the process and the
// test so that parallel runs do not share files. Tests fill it with write(), then load tables from
// it through setup().
class LanguageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = fs::temp_directory_path() / ("nalo_language_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same process id would add language files that
        // the test did not write.
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }
    std::string write(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is returned. Binary mode keeps line ends such as \r\n exactly as the
        // test gives them.
        std::ofstream(directory_ / name, std::ios::binary) << text;
        return (directory_ / name).string();
    }
    LanguageSetup setup(const char* lang) {
        // The handler for a missing default file notes the path and throws an int, which takes
        // control out of load() before it can end the process. A test that expects a successful
        // load therefore fails if the handler is called.
        return {{directory_.string() + "/"}, lang, [this](const std::string& path) { missing_ = path; throw 1; }};
    }
    fs::path directory_;
    std::string missing_;
};

TEST_F(LanguageFiles, CommentsEscapesDuplicatesAndPrefixes) {
    LanguageTable table;
    // The first line with exactly the key wins: neither the commented nor the indented MENU_FILE
    // line counts, and "Second" comes too late. The \r before a line end is dropped, while blanks
    // at the end of TRAIL stay. Written escapes \t and \r become characters but \n stays as two,
    // and the last line needs no line end.
    ASSERT_TRUE(LoadLanguageFile(table, write("a.LNG",
        "#MENU_FILE=comment\n"
        " MENU_FILE=indented\n"
        "MENU_FILE=File\r\n"
        "MENU_FILE=Second\n"
        "\n"
        "no equals sign\n"
        "TAB=a\\tb\\rc\\nd\n"
        "TRAIL=x  \n"
        "MENU_EXIT=Exit")));
    struct Case {
        const char* key;
        bool found;
        const char* text;
    } cases[] = {
        {"MENU_FILE", true, "File"}, {"TAB", true, "a\tb\rc\\nd"}, {"TRAIL", true, "x  "}, {"MENU_EXIT", true, "Exit"},
        {"MENU", false, ""},         {"no equals sign", false, ""}, {"#MENU_FILE", false, ""},
    };
    for (const Case& c : cases) {
        t_string text;
        EXPECT_EQ(FindInTable(table, c.key, text), c.found) << c.key;
        if (c.found) {
            EXPECT_EQ(text, c.text) << c.key;
        }
    }
    EXPECT_FALSE(LoadLanguageFile(table, (directory_ / "absent.LNG").string()));
}

TEST_F(LanguageFiles, OverlongLineIsCutAtTheLimitAndItsRestDropped) {
    std::string text(5000, 'y');
    LanguageTable table;
    ASSERT_TRUE(LoadLanguageFile(table, write("long.LNG", "LONG=" + text + "\nNEXT=n\n")));
    // A count of two shows that the rest of the long line did not become a line of its own.
    ASSERT_EQ(table.count(), 2u);
    t_string found;
    ASSERT_TRUE(FindInTable(table, "LONG", found));
    // The limit covers the whole line, and "LONG=" takes five characters of it.
    EXPECT_EQ(found.str().size(), kLanguageLineLimit - 5);
    ASSERT_TRUE(FindInTable(table, "NEXT", found));
    EXPECT_EQ(found, "n");
}

// A code is loaded only from a value with an underscore: "de_DE" gives "de", but "de" alone gives
// nothing. English values load no user file, even when written "En_US". "_X" is the odd case,
// where a code is loaded although it is empty.
TEST(LanguageCodeOfLang, Rules) {
    struct Case {
        const char* lang;
        bool load;
        const char* code;
    } cases[] = {
        {"de_DE.UTF-8", true, "de"}, {"de_DE", true, "de"}, {"de", false, ""},     {"english", false, ""},
        {"eng_GB", false, ""},        {"En_US", false, ""},  {"en_GB.UTF-8", false, ""}, {"_X", true, ""},
        {"C", false, ""},             {nullptr, false, ""},  {"fr_FR", true, "fr"},
    };
    for (const Case& c : cases) {
        LanguageCode code = UserLanguageCode(c.lang);
        EXPECT_EQ(code.load, c.load) << (c.lang ? c.lang : "(absent)");
        EXPECT_EQ(code.code, c.code) << (c.lang ? c.lang : "(absent)");
    }
}

TEST_F(LanguageFiles, UserTableOverridesAndAnEmptyUserTextShowsTheKey) {
    write("NALO_EN.LNG", "MENU_FILE=File\nMENU_EXIT=Exit\nMENU_SORT=Sort\n");
    write("NALO_de.LNG", "MENU_FILE=Datei\nMENU_SORT=\n");
    LanguageTables tables;
    tables.load(setup("de_DE.UTF-8"));
    // The German text hides the English one, and MENU_EXIT, which the German file lacks, comes
    // from the default file.
    EXPECT_EQ(tables.findText("MENU_FILE"), "Datei");
    EXPECT_EQ(tables.findText("MENU_EXIT"), "Exit");
    EXPECT_EQ(tables.findText("MENU_SORT"), "");  // a user line with an empty text ends the search
    EXPECT_EQ(tables.findText("ABSENT"), "");
    EXPECT_EQ(tables.userPath(), (directory_ / "NALO_de.LNG").string());
}

// Follows each LANG value through to the text shown. "_X" has an empty code and so reads
// NALO_.LNG, while "xx_YY" names a file that does not exist, which leaves the English text in
// place without a call to the throwing handler.
TEST_F(LanguageFiles, LangPicksTheUserFile) {
    write("NALO_EN.LNG", "K=english\n");
    write("NALO_de.LNG", "K=deutsch\n");
    write("NALO_.LNG", "K=empty code\n");
    struct Case {
        const char* lang;
        const char* text;
    } cases[] = {{"de_DE.UTF-8", "deutsch"}, {"de", "english"}, {"En_US", "english"},
                 {"_X", "empty code"},       {"xx_YY", "english"}, {nullptr, "english"}};
    for (const Case& c : cases) {
        LanguageTables tables;
        tables.load(setup(c.lang));
        EXPECT_EQ(tables.findText("K"), c.text) << (c.lang ? c.lang : "(absent)");
    }
}

// NALO.LNG serves as the default only while NALO_EN.LNG is absent: the same setup gives "plain"
// first and "english" once the second file is written.
TEST_F(LanguageFiles, DefaultFileNamesAndSearchOrder) {
    write("NALO.LNG", "K=plain\n");
    {
        LanguageTables tables;
        tables.load(setup(nullptr));
        EXPECT_EQ(tables.findText("K"), "plain");
    }
    write("NALO_EN.LNG", "K=english\n");
    {
        LanguageTables tables;
        tables.load(setup(nullptr));
        EXPECT_EQ(tables.findText("K"), "english");
    }
    // The program directory comes before the installed data folder.
    fs::create_directories(directory_ / "data");
    write("data/NALO_EN.LNG", "K=installed\n");
    LanguageTables tables;
    // The folder empty/ is never created, so the load has to go on to data/ for its default file.
    tables.load({{(directory_ / "empty/").string(), (directory_ / "data/").string()}, nullptr, {}});
    EXPECT_EQ(tables.findText("K"), "installed");
}

TEST_F(LanguageFiles, MissingDefaultFileIsReported) {
    LanguageTables tables;
    EXPECT_THROW(tables.load(setup(nullptr)), int);
    // With neither default file there, the path reported is that of NALO_EN.LNG, not of NALO.LNG.
    EXPECT_EQ(missing_, (directory_ / "NALO_EN.LNG").string());
}

// When the handler returns instead of throwing, load() itself exits with code 1. EXPECT_EXIT runs
// the statement in a child process, so the test program goes on.
TEST_F(LanguageFiles, MissingDefaultFileEndsTheProcessWithCodeOne) {
    LanguageSetup quiet{{directory_.string() + "/"}, nullptr, [](const std::string&) {}};
    EXPECT_EXIT(LanguageTables().load(quiet), ::testing::ExitedWithCode(1), "");
}

// The key stands in for the absent text. "NO_KEY" fills six of the eight bytes and the other two
// become zeros; "LONGER_KEY" with a length of 4 leaves "LONG" and touches nothing beyond it. A
// caller must not take a full buffer for a terminated string.
TEST(GetTextBuffer, CopiesTheKeyWhenThereIsNoTextAndFillsWithZeros) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    GetText("NO_KEY", buffer, 8);
    EXPECT_EQ(std::string(buffer, 8), std::string("NO_KEY\0\0", 8));
    std::memset(buffer, 'x', sizeof buffer);
    GetText("LONGER_KEY", buffer, 4);
    EXPECT_EQ(std::string(buffer, 8), "LONGxxxx");  // cut, without a terminating zero
    EXPECT_EQ(GetTextCopy("NO_KEY"), "NO_KEY");
    EXPECT_EQ(GetTextString("NO_KEY"), "NO_KEY");
}

// Codes above 0xC0000000 map to a key, with JTE_UNKNOWN_ERROR for those that have none of their
// own, such as 0xC0000008. 0xC0000000 itself and small codes give no key, and their box text comes
// from the system messages instead.
TEST(ErrorBox, CodeMapping) {
    struct Case {
        std::uint32_t code;
        const char* key;
    } cases[] = {
        {0xC0000001u, "JTE_INODE_NOT_FOUND"}, {0xC0000002u, "JTE_JFS_ERROR"},     {0xC0000003u, "JTE_INTERNAL_ERROR"},
        {0xC0000004u, "JTE_UNABLE"},          {0xC0000005u, "JTE_UNKNOWN_ERROR"}, {0xC0000006u, "JTE_FILE_OVERWRITTEN"},
        {0xC0000007u, "JTE_FILE_UNKNOWNFS"},  {0xC0000008u, "JTE_UNKNOWN_ERROR"}, {0xFFFFFFFFu, "JTE_UNKNOWN_ERROR"},
        {0xC0000009u, "JTE_DIRECTORY_INCOMPLETE"}, {0xC000000Au, "JTE_SIZE_IMPOSSIBLE"},
        {0xC0000000u, nullptr},               {5, nullptr},                       {0, nullptr},
    };
    for (const Case& c : cases) {
        const char* key = ErrorKeyOfCode(c.code);
        if (c.key) EXPECT_STREQ(key, c.key) << std::hex << c.code;
        else EXPECT_EQ(key, nullptr) << std::hex << c.code;
    }
    EXPECT_EQ(ErrorBoxText(5), "Access is denied.");
    // 3221225472 is 0xC0000000 in decimal, printed unsigned.
    EXPECT_EQ(ErrorBoxText(0xC0000000u), "SYS3221225472");
}

TEST(SystemMessages, OneLineAndFallback) {
    // The comma expression stores the text first and then returns true, the sign that a message
    // was found.
    MessageLookup twoLines = [](std::uint32_t, std::string& text) { return text = "First line\r\nsecond line  \r\n", true; };
    MessageLookup missing = [](std::uint32_t, std::string&) { return false; };
    // \r and \n each turn into a blank, hence two between the lines, and the blanks at the end are
    // trimmed.
    EXPECT_EQ(SystemMessageText(5, twoLines), "First line  second line");
    // The number is padded to at least four digits, so 5 gives SYS0005 while 12345 keeps its five.
    EXPECT_EQ(SystemMessageText(5, missing), "SYS0005");
    EXPECT_EQ(SystemMessageText(12345, missing), "SYS12345");
    EXPECT_EQ(SystemMessageText(9999), "SYS9999");
}

// Each row is tried with one text and the integers 50 and 7, and must use all three in that order.
// %% takes no argument. A width taken from an argument, %n, a floating-point conversion, a huge
// width and a lone % at the end are refused; l modifiers are accepted.
TEST(CheckedFormat, ConversionsMustMatchTheArguments) {
    struct Case {
        const char* format;
        bool ok;
        const char* expected;
    } cases[] = {
        {"Scanning %s: %d%% done, %d found", true, "Scanning /dev/x: 50% done, 7 found"},
        {"%-4s|%3d|%u", true, "/dev/x| 50|7"},
        {"%s %s %d", false, ""},  // a text where a number goes
        {"%d %d %d", false, ""},
        {"%s %d", false, ""},     // too few conversions
        {"%s %d %d %d", false, ""},
        {"%s %*d %d", false, ""},
        {"%s %n %d", false, ""},
        {"%s %d %f", false, ""},
        {"%s %99999d %d", false, ""},
        {"%s %ld %lu", true, "/dev/x 50 7"},
        {"%s %d %d%", false, ""},
    };
    for (const Case& c : cases) {
        std::string result;
        EXPECT_EQ(FormatChecked(c.format, {"/dev/x", 50, 7}, result), c.ok) << c.format;
        if (c.ok) {
            EXPECT_EQ(result, c.expected) << c.format;
        }
    }
    std::string result;
    // The largest 32-bit unsigned value must not come out as -1.
    EXPECT_TRUE(FormatChecked("%u %u", {4294967295u, 0u}, result));
    EXPECT_EQ(result, "4294967295 0");
    EXPECT_TRUE(FormatChecked("100%% sure", {}, result));
    EXPECT_EQ(result, "100% sure");

    // A zero byte (a damaged file) is no flag, modifier or letter of a conversion.
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes in the strings; plain literals would end at the first one,
    // leaving only the part before it to be tested.
    for (const std::string& format : {"%\0d"s, "%\0\0i"s, "%5\0s"s, "%l\0d"s, "%\0"s}) {
        std::string kinds;
        EXPECT_FALSE(FormatConversions(format, kinds)) << kinds;
        EXPECT_FALSE(FormatChecked(format, {7}, result));
    }
}

}  // namespace
}  // namespace nalo
