// nalo's command line: the forms it always took, the listing's options, and odd argument
// vectors, each with the message the user gets.
#include <gtest/gtest.h>

#include "command_line.h"
#include "list_command_line.h"
#include "suite_version.h"

using namespace nalo;

// Each test feeds argument vectors to the parsers and compares the fields of the structure that
// comes back. The vectors hold no program name, so their first string is already an argument.
// Cases sit in tables walked by a loop, and the checks are EXPECT ones, so a row that fails does
// not keep the later rows from running. Single calls after or beside the tables cover flags that
// have no column.
TEST(NaloCommandLine, VolumeModeAndErrors) {
    struct Case {
        std::vector<std::string> arguments;
        bool help, recovery;
        std::string volume, screenshot;
        // Only whether there is a message; OddArgumentVectors compares the wording.
        bool error;
    } cases[] = {
        {{}, false, false, "", "", false},
        {{"/dev/sdb1"}, false, false, "/dev/sdb1", "", false},
        {{"--recovery", "disk.img"}, false, true, "disk.img", "", false},
        {{"--help"}, true, false, "", "", false},
        {{"--screenshot", "out.png", "disk.img"}, false, false, "disk.img", "out.png", false},
        {{"--recovery"}, false, true, "", "", true},
        {{"a.img", "b.img"}, false, false, "a.img", "", true},
        {{"--bogus", "a.img"}, false, false, "", "", true},
        {{"--screenshot"}, false, false, "", "", true},
        {{"-platform", "offscreen", "a.img"}, false, false, "a.img", "", false},
    };
    // The fields are compared on failing rows too, which pins what a mistake leaves behind:
    // "a.img" "b.img" keeps the first volume, while "--bogus" "a.img" leaves the volume empty.
    for (const Case& c : cases) {
        CommandLine line = ParseCommandLine(c.arguments);
        // front() on an empty vector is undefined, so the row without arguments needs a label of
        // its own.
        std::string what = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(line.help, c.help) << what;
        EXPECT_EQ(line.recovery, c.recovery) << what;
        EXPECT_EQ(line.volume, c.volume) << what;
        EXPECT_EQ(line.screenshot, c.screenshot) << what;
        EXPECT_EQ(!line.error.empty(), c.error) << what;
    }
}

TEST(ListCommandLine, OptionsAndMistakes) {
    struct Case {
        std::vector<std::string> arguments;
        bool recovery;
        ListFormat format;
        std::string volume, error;
    };
    const Case cases[] = {
        {{"--list", "v.img"}, false, ListFormat::Csv, "v.img", ""},
        {{"--list", "--recovery", "--format=json", "/dev/sdb1"}, true, ListFormat::Json, "/dev/sdb1", ""},
        {{"-r", "--format", "body", "--list", "v.img"}, true, ListFormat::Body, "v.img", ""},
        {{"--list"}, false, ListFormat::Csv, "", "--list needs a volume"},
        {{"--list", "--format=xml", "v.img"}, false, ListFormat::Csv, "", "unknown format xml (csv, json or body)"},
        {{"--list", "v.img", "--format"}, false, ListFormat::Csv, "v.img", "missing value after '--format'"},
        {{"--list", "a.img", "b.img"}, false, ListFormat::Csv, "a.img", "only one volume can be listed"},
        {{"--list", "--screenshot", "x.png", "v.img"}, false, ListFormat::Csv, "", "--screenshot does not go with --list"},
    };
    // The rows mix the order of options and volume, and give the format both as "--format=json"
    // and as "--format" "body"; without one, Csv is expected.
    for (const Case& c : cases) {
        ListCommandLine line = ParseListCommandLine(c.arguments);
        EXPECT_EQ(line.error, c.error) << c.arguments.size();
        // On a row with a mistake the message alone counts; its recovery, format and volume
        // columns are not compared.
        if (!c.error.empty()) continue;
        EXPECT_EQ(line.recovery, c.recovery);
        EXPECT_EQ(line.format, c.format);
        EXPECT_EQ(line.volume, c.volume);
    }
    EXPECT_TRUE(ParseListCommandLine({"--list", "--deep", "v.img"}).deep);
    EXPECT_FALSE(ParseListCommandLine({"--list", "v.img"}).deep);
    EXPECT_TRUE(ParseCommandLine({"--deep", "v.img"}).deep);
    // --list counts wherever it stands, here after the volume.
    EXPECT_TRUE(IsListCommandLine({"v.img", "--list"}));
    EXPECT_FALSE(IsListCommandLine({"v.img"}));
    // The table expects an error for --format=xml, yet a --help that follows it must still be
    // seen.
    EXPECT_TRUE(ParseListCommandLine({"--list", "--format=xml", "--help"}).help);
}

// The rows fix which rule wins when several meet. After "--" even "--recovery" is a volume. --help
// excuses an unknown option and --version does not, but --version does let a second volume pass
// and keeps the first, "a.img".
TEST(NaloCommandLine, OddArgumentVectors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;   // "" for a line that is right
        std::string volume;  // when it is right
    } cases[] = {
        {{"--", "-odd-name.img"}, "", "-odd-name.img"},
        {{"--list", "--", "--recovery"}, "", "--recovery"},
        {{"--", "a.img", "b.img"}, "only one volume can be opened", ""},
        {{"-x"}, "unknown option -x", ""},
        {{"--bogus=1", "a.img"}, "unknown option --bogus", ""},
        {{"--partition"}, "missing value after '--partition'", ""},
        {{"--partition", "0", "disk.img"}, "--partition needs a partition number (1, 2, ... as lsblk numbers them), not \"0\"", ""},
        {{"--partition=-1", "disk.img"}, "--partition needs a partition number (1, 2, ... as lsblk numbers them), not \"-1\"", ""},
        {{"--partition", "2x", "disk.img"}, "--partition needs a partition number (1, 2, ... as lsblk numbers them), not \"2x\"", ""},
        {{"--partition", "5"}, "--partition needs a volume", ""},
        {{"--partition=5", "disk.img"}, "", "disk.img"},
        {{"--format=json", "a.img"}, "--format goes with --list", ""},
        {{"--list", "--view", "x", "a.img"}, "--view does not go with --list", ""},
        {{"--view"}, "missing value after '--view'", ""},
        {{"-display", ":1", "-reverse", "a.img"}, "", "a.img"},
        {{"--deep", "--recovery", "a.img"}, "", "a.img"},  // the tree has no deep form: --deep goes unused
        {{"--deep"}, "--deep needs a volume", ""},
        {{"--deep", "a.img"}, "", "a.img"},
        {{"--version", "--bogus"}, "unknown option --bogus", ""},
        {{"--help", "--bogus"}, "", ""},
        {{"--version", "a.img", "b.img"}, "", "a.img"},
        {{"caf\xc3\xa9.img"}, "", "caf\xc3\xa9.img"},
        {{"\xff\xfe.img"}, "", "\xff\xfe.img"},  // not UTF-8: the bytes stay as they came
    };
    for (const Case& c : cases) {
        CommandLine line = ParseCommandLine(c.arguments);
        std::string what = c.arguments.empty() ? "(none)" : c.arguments.front() + " ...";
        // The whole message is compared, so a change of wording in the parser has to be made in
        // the table as well.
        EXPECT_EQ(line.error, c.error) << what;
        // For a line with a mistake the table makes no statement about the volume.
        if (c.error.empty()) {
            EXPECT_EQ(line.volume, c.volume) << what;
        }
    }
}

TEST(NaloCommandLine, PartitionVersionAndHelp) {
    // ParseCommandLine takes the listing's options itself once --list is there; without it, the
    // table above expects --format to be refused.
    CommandLine line = ParseCommandLine({"--list", "--partition", "6", "--format", "body", "disk.img"});
    EXPECT_EQ(line.error, "");
    EXPECT_TRUE(line.list);
    // ASSERT rather than EXPECT, because the next line dereferences the optional, which is
    // undefined when it is empty.
    ASSERT_TRUE(line.partition.has_value());
    EXPECT_EQ(*line.partition, 6u);
    EXPECT_EQ(line.format, ListFormat::Body);
    // No partition is an empty optional and not the number 0, which the parser refuses when a user
    // types it.
    EXPECT_FALSE(ParseCommandLine({"disk.img"}).partition.has_value());
    EXPECT_TRUE(ParseCommandLine({"-h"}).help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).version);
    EXPECT_EQ(VersionText(), std::string("nalo ") + NALO_SUITE_VERSION + "\n");
    EXPECT_NE(UsageText().find("--partition N"), std::string::npos);
    // The flag is set without any volume on the line.
    EXPECT_TRUE(ParseCommandLine({"-platform", "offscreen"}).hasPlatformOption);
    EXPECT_FALSE(IsListCommandLine({"--", "--list"}));  // a volume named --list
    // No volume is needed to ask for the version, although "--list" alone is an error.
    EXPECT_TRUE(ParseListCommandLine({"--list", "--version"}).version);
}
