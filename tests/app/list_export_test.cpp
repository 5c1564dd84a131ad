// The listing formats of nalo --list and File > Export list..., the listing's command
// line and its walk of the recovery tree. Plain logic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "directory_records.h"
#include "filter.h"
#include "list_export.h"

using namespace nalo;

namespace {

// Builds file records by hand and checks the text the listing writers make of them as CSV, JSON
// and bodyfile lines, then feeds hand-made folders to the recovery tree's walk and checks paths,
// order and the number of reads. The format tests start with single fields (escapes, dates,
// precise times) and end with whole listings, whose expected texts depend on the fixed values set
// in this helper. The zone fixture changes TZ around the whole-listing test and puts it back. The
// walk tests pass a lambda as the directory reader, so they can offer loops, endless chains and
// very wide folders without an image.
FileRecord Record(std::uint64_t inode, std::string name, std::uint32_t attributes = 0, bool noData = false) {
    FileRecord record;
    record.inode = inode;
    record.fileName = std::move(name);
    record.type = "Plain Text";
    record.size = 1234567;
    record.lastWrite = DateTime{22, 12, 2026, 14, 38, 46, 0};
    record.lastAccess = DateTime{1, 2, 2003, 4, 5, 6, 0};
    record.creation = DateTime{0, 0, 1980, 0, 0, 0, 0};  // packed zero: no date
    record.birth = DateTime{31, 1, 2003, 23, 59, 58, 0};
    record.attributes = attributes;
    record.eaSize = 70;
    record.noData = noData;
    record.recoverable = noData ? 0 : 100;
    return record;
}

// Far from UTC, with summer time: the bodyfile's seconds are the volume's, in any zone.
class ListInAnotherZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        // The value is copied before setenv runs, because the pointer from getenv need not survive
        // a change of that variable. An empty optional means TZ was not set at all, which differs
        // from set but empty.
        saved_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
        // The C library keeps its zone data until it is told to read TZ again; the same holds when
        // TearDown puts the old value back.
        tzset();
    }
    void TearDown() override {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

}  // namespace

TEST(ListFields, EscapesKeepEveryFieldApart) {
    struct Case {
        std::string text, csv, json, body;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt", "\"plain.txt\"", "plain.txt"},
        {"a,b", "\"a,b\"", "\"a,b\"", "a,b"},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\"", "say \"hi\""},
        {"two\nlines\r", "\"two\nlines\r\"", "\"two\\u000Alines\\u000D\"", "two\\x0Alines\\x0D"},
        {"pipe|and\\back", "pipe|and\\back", "\"pipe|and\\\\back\"", "pipe\\x7Cand\\x5Cback"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\"", "caf\xC3\xA9 \xE2\x82\xAC"},
        // Code-page bytes, a cut sequence, an overlong form and a surrogate are not UTF-8.
        {"\xE9t\xE9", "\xE9t\xE9", "\"\\u00E9t\\u00E9\"", "\xE9t\xE9"},
        {"end\xE2\x82", "end\xE2\x82", "\"end\\u00E2\\u0082\"", "end\xE2\x82"},
        {"\xC0\xAF", "\xC0\xAF", "\"\\u00C0\\u00AF\"", "\xC0\xAF"},
        {"\xED\xA0\x80", "\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\"", "\xED\xA0\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CsvField(c.text), c.csv) << c.text;
        EXPECT_EQ(JsonString(c.text), c.json) << c.text;
        EXPECT_EQ(BodyName(c.text), c.body) << c.text;
        // An independent parser has to accept the string as well; a wrong escape or a raw byte
        // outside UTF-8 would fail here even if the expected text had the same mistake.
        EXPECT_TRUE(nlohmann::json::accept(JsonString(c.text))) << c.text;
    }
}

TEST(ListFields, DatesNoCalendarHasAreLeftEmpty) {
    EXPECT_EQ(IsoDateTime(DateTime{22, 12, 2026, 14, 38, 46, 0}), "2026-12-22T14:38:46");
    EXPECT_EQ(IsoDateTime(DateTime{1, 1, 1980, 0, 0, 0, 0}), "1980-01-01T00:00:00");
    // Apart from the packed zero date, each value leaves its range in one field by the smallest
    // step: month 13, day 32, hour 24, minute 60, second 60. The ISO text is then empty and the
    // bodyfile's number is 0.
    for (DateTime bad : {DateTime{0, 0, 1980, 0, 0, 0, 0}, DateTime{1, 13, 2000, 0, 0, 0, 0},
                         DateTime{32, 1, 2000, 0, 0, 0, 0}, DateTime{1, 1, 2000, 24, 0, 0, 0},
                         DateTime{1, 1, 2000, 0, 60, 0, 0}, DateTime{1, 1, 2000, 0, 0, 60, 0}}) {
        EXPECT_EQ(IsoDateTime(bad), "");
        EXPECT_EQ(VolumeEpochSeconds(bad), 0);
    }
}

// The volume's seconds as the calendar of gmtime gives them, over the whole range shown.
TEST(ListFields, PreciseTimesAreTheCalendarOfGmtime) {
    // gmtime_r works in UTC whatever TZ says, so it serves as the reference calendar.
    auto expected = [](std::int64_t seconds) {
        std::time_t at = static_cast<std::time_t>(seconds);
        std::tm parts{};
        gmtime_r(&at, &parts);
        char text[40];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
        return std::string(text);
    };
    // The chosen moments sit on edges: the last second of a day and the first of the next, the
    // leap day of 2000, the day after February in 2100, which has no leap day, and the last second
    // of year 9999.
    std::vector<std::int64_t> moments{0, 59, 86399, 86400, 951782400 /* 2000-02-29 */, 4107542400 /* 2100-03-01 */,
                                      253402300799 /* 9999-12-31T23:59:59 */};
    // The step gives 101 samples, the last of them 253402300700, one hundred seconds before year
    // 10000 begins.
    for (std::int64_t seconds = 0; seconds < 253402300800; seconds += 2534023007) moments.push_back(seconds);
    // Adding the day number as seconds moves the time of day along with the date: day 997 is
    // tested at 00:16:37. The limit of 2932897 days is exactly 253402300800 seconds.
    for (std::int64_t day = 0; day < 2932897; day += 997) moments.push_back(day * 86400 + day % 86400);
    for (std::int64_t seconds : moments) EXPECT_EQ(IsoTime(InodeTime{seconds, 0, 0}), expected(seconds)) << seconds;
    // A fraction is written with nine digits, zeros in front included, so 5 ns ends in .000000005;
    // the loop above shows that a zero fraction is left out altogether.
    EXPECT_EQ(IsoTime(InodeTime{1798767186, 5, 0}), "2027-01-01T01:33:06.000000005");
    EXPECT_EQ(IsoTime(InodeTime{1798767186, 999999999, 0}), "2027-01-01T01:33:06.999999999");
    // One second before 1970 and the first second of year 10000 lie just outside the range and
    // give an empty text.
    EXPECT_EQ(IsoTime(InodeTime{-1, 0, 0}), "");
    EXPECT_EQ(IsoTime(InodeTime{253402300800, 0, 0}), "");
}

TEST_F(ListInAnotherZone, EveryFormatCarriesEveryField) {
    FileRecord file = Record(374, "Removed, \"letter\".txt", FILE_ATTR_READONLY | FILE_ATTR_ARCHIVED);
    file.originalFolder = "/doomed/a|b";
    FileRecord empty = Record(9, "I0000009.RCN", 0, true);
    FileRecord partial = Record(12, "taken.bin");
    partial.recoverable = 90;
    std::vector<ListedFile> files{{&file, file.fileName, true}, {&empty, empty.fileName, true},
                                  {&partial, partial.fileName, true}};

    EXPECT_EQ(FormatList(ListFormat::Csv, files),
              "inode,name,type,size,last_write,last_access,creation,attributes,ea_size,recoverable,recoverable_percent,"
              "original_folder\n"
              "374,\"Removed, \"\"letter\"\".txt\",Plain Text,1234567,2026-12-22T14:38:46,2003-02-01T04:05:06,,RA--,70,yes,"
              "100,/doomed/a|b\n"
              "9,I0000009.RCN,Plain Text,1234567,2026-12-22T14:38:46,2003-02-01T04:05:06,,----,70,no,0,\n"
              "12,taken.bin,Plain Text,1234567,2026-12-22T14:38:46,2003-02-01T04:05:06,,----,70,yes,90,\n");

    // The text is parsed before the comparison, so spacing and the order of keys do not matter,
    // but value types do: the missing creation date must be null, not an empty string.
    nlohmann::json json = nlohmann::json::parse(FormatList(ListFormat::Json, files));
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0], nlohmann::json::parse(R"({"inode":374,"name":"Removed, \"letter\".txt","type":"Plain Text",
        "size":1234567,"last_write":"2026-12-22T14:38:46","last_access":"2003-02-01T04:05:06","creation":null,
        "attributes":"RA--","ea_size":70,"recoverable":true,"recoverable_percent":100,"original_folder":"/doomed/a|b"})"));
    EXPECT_EQ(json[1]["recoverable"], false);
    EXPECT_EQ(json[1]["recoverable_percent"], 0);
    EXPECT_EQ(json[2]["recoverable"], true);
    EXPECT_EQ(json[2]["recoverable_percent"], 90);
    EXPECT_TRUE(json[1]["original_folder"].is_null());
    EXPECT_EQ(nlohmann::json::parse(FormatList(ListFormat::Json, {})), nlohmann::json::array());

    // MD5|name|inode|mode|UID|GID|size|atime|mtime|ctime|crtime, seconds as on the volume:
    // the JFS status change (here none) as ctime, the volume's creation stamp as crtime.
    file.creation = DateTime{2, 2, 2003, 0, 0, 2, 0};
    // The list refers to the record itself, so the creation date set above shows up here without
    // building the list again. The path is the original folder plus the name, and the read-only
    // attribute takes the write bit from the mode.
    EXPECT_EQ(FormatList(ListFormat::Body, {files[0]}),
              "0|/doomed/a\\x7Cb/Removed, \"letter\".txt (deleted)|374|r/rr--r--r--|0|0|1234567|1044072306|1797950326|"
              "1044144002|1044057598\n");
    // NTFS gives its creation time in both dates: no status change is known.
    EXPECT_EQ(FormatList(ListFormat::Body, {files[0]}, CreationDate::Creation),
              "0|/doomed/a\\x7Cb/Removed, \"letter\".txt (deleted)|374|r/rr--r--r--|0|0|1234567|1044072306|1797950326|"
              "0|1044057598\n");
    // A deleted file another file took part of carries its share in its name.
    EXPECT_EQ(FormatList(ListFormat::Body, {files[2]}, CreationDate::Creation),
              "0|/taken.bin (deleted, 90 % recoverable)|12|r/rrw-r--r--|0|0|1234567|1044072306|1797950326|0|1044057598\n");
    // The recovery tree's entries keep their paths; a folder they are not taken from.
    FileRecord folder = Record(64, "big", FILE_ATTR_DIRECTORY);
    folder.originalFolder = "/elsewhere";
    EXPECT_EQ(FormatList(ListFormat::Body, {{&folder, "big/", false}}),
              "0|/big/|64|d/drwxr-xr-x|0|0|1234567|1044072306|1797950326|0|1044057598\n");
}


TEST(TreeWalk, FoldersFirstEachFollowedByItsContentsAndDamagedTreesEnd) {
    auto entry = [](std::uint32_t inode, const char* name, bool folder) {
        FileRecord record;
        record.inode = inode;
        record.fileName = name;
        record.attributes = folder ? FILE_ATTR_DIRECTORY : 0;
        return record;
    };
    int reads = 0;
    // Folder 2 is the top. Folder 10 contains the top again, which is a loop, and folder 12 starts
    // a chain of ever new inodes 1000, 1001 and so on, which a check for repeated inodes alone
    // would never end.
    DirectoryReader read = [&](std::uint32_t directory) -> std::vector<FileRecord> {
        ++reads;
        if (directory == 2) return {entry(11, "note", false), entry(10, "beta", true), entry(12, "alpha", true)};
        if (directory == 10) return {entry(13, "x", false), entry(2, "back to the top", true)};
        if (directory >= 12) return {entry(directory < 1000 ? 1000 : directory + 1, "again", true)};  // no end
        return {};
    };
    std::vector<std::string> paths;
    for (const TreeRecord& tree : WalkTree(read, 2)) paths.push_back(tree.path);

    std::string chain = "alpha/";
    std::vector<std::string> expected{chain};
    // The deepest "again/" is listed but not entered: alpha and the levels below it make
    // kMaxTreeDepth reads, and each read yields one more entry.
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) expected.push_back(chain += "again/");
    for (const char* path : {"beta/", "beta/back to the top/", "beta/x", "note"}) expected.push_back(path);
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(reads, 2 + kMaxTreeDepth);  // the top once, beta, and the levels of the chain entered
}

// A folder wider than the walk keeps in memory goes through the temporary file's sorted
// runs: it comes out in the order of one stable sort, its folders entered first.
TEST(TreeWalk, AFolderBeyondMemoryComesOutInTheSameOrder) {
    constexpr std::uint32_t kWide = 40000;
    std::vector<FileRecord> wide;
    for (std::uint32_t i = 0; i < kWide; ++i) {
        FileRecord record;
        record.inode = 100 + i;
        // Names out of order, some equal, every hundredth a folder.
        record.fileName = "n" + std::to_string((i * 7919u) % (kWide / 2));
        record.attributes = i % 100 == 0 ? FILE_ATTR_DIRECTORY : 0;
        wide.push_back(record);
    }
    DirectoryReader read = [&](std::uint32_t directory) -> std::vector<FileRecord> {
        if (directory == 2) return wide;
        if (directory == 100) return {FileRecord{}};  // the first folder holds one unnamed file
        return {};
    };
    std::vector<FileRecord> sorted = wide;
    std::stable_sort(sorted.begin(), sorted.end(), [](const FileRecord& a, const FileRecord& b) {
        if (a.isDirectory() != b.isDirectory()) return a.isDirectory();
        return CompareNoCase(a.fileName, b.fileName) < 0;
    });
    std::vector<std::string> expected;
    for (const FileRecord& record : sorted) {
        expected.push_back(record.fileName + (record.isDirectory() ? "/" : ""));
        // The unnamed file in folder 100 gets the folder's own path, "n0/", as its path. Folder
        // 20100 is also called "n0", so that text comes three times in a row, and paths alone
        // cannot show which folder was entered.
        if (record.inode == 100) expected.push_back(record.fileName + "/");
    }
    std::vector<std::string> paths;
    std::vector<std::uint64_t> inodes;
    for (const TreeRecord& tree : WalkTree(read, 2)) {
        paths.push_back(tree.path);
        inodes.push_back(tree.record.inode);
    }
    // This has to stop the test on a mismatch, because the last loop indexes the inodes by
    // positions worked out from the expected list.
    ASSERT_EQ(paths.size(), expected.size());
    EXPECT_EQ(paths, expected);
    std::size_t at = 0;
    for (const FileRecord& record : sorted) {
        EXPECT_EQ(inodes[at], record.inode) << at;
        // Folder 100 is followed by its one file, which is not in the sorted list, so its entry is
        // stepped over.
        at += record.inode == 100 ? 2 : 1;
    }
}
