// The shipped language files: each holds a text for every key the application uses,
// and every format text takes exactly the arguments its callers pass.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "language.h"
#include "text_format.h"

namespace nalo {
namespace {

const char* const kKeys[] = {
    "MENU_FILE", "MENU_START_SCANNING", "MENU_STOP_SCANNING", "MENU_UNDELETE", "MENU_RECOVER", "MENU_VIEWFILE",
    "MENU_VIEWEA", "MENU_EXPORT_LIST", "MENU_EXIT", "MENU_SORT", "MENU_SORT_INODE", "MENU_SORT_FILENAME", "MENU_SORT_TYPE",
    "MENU_SORT_SIZE", "MENU_SORT_LASTWRITE", "MENU_SORT_LASTACCESS", "MENU_SORT_CREATION", "MENU_SORT_FLAGS",
    "MENU_SORT_EASIZE", "MENU_VIEW", "MENU_VIEW_VISIBLE_COLUMNS", "MENU_SORT_ICON", "MENU_FILTER",
    "MENU_HIDEUNRECOVERABLE", "MENU_HELP", "MENU_ABOUT", "CONTMENU_UNDELETE", "CONTMENU_RECOVER",
    "CONTMENU_VIEWFILE", "CONTMENU_VIEWEA", "CCT_INODE", "CCT_FILENAME", "CCT_TYPE", "CCT_SIZE", "CCT_LASTWRITE",
    "CCT_LASTACCESS", "CCT_CREATION", "CCT_FLAGS", "CCT_EA_SIZE", "CCT_ORIGINAL_FOLDER", "CCT_RECOVERABLE", "MM_SAVE_PARTIAL", "FSP_PARTIAL", "TT_START_SCANNING", "TT_STOP_SCANNING",
    "TT_VIEW_FILE", "TT_VIEW_EA", "TT_FILTER", "TT_UNDELETE", "TT_RECOVER", "SS_SCANNING_DRIVE", "SS_STOPPING_SCAN",
    "SS_SCANNING_COMPLETED", "VDF_VIEW_DELETED_FILE", "VDF_FIRST_KB", "VDF_MODIFIED", "VDF_MODE_OWNER", "VDF_SHOW_TEXT", "VDF_SHOW_HEX",
    "VDF_SHOW_PICTURE", "VED_VIEW_EA", "VED_FORMATTED",
    "VED_FORMATTED_STAT", "VED_RAW", "VED_RAW_STAT", "VED_EA_LIST", "VED_EA_CONTENT", "JTE_INODE_NOT_FOUND",
    "JTE_JFS_ERROR", "JTE_INTERNAL_ERROR", "JTE_UNABLE", "JTE_UNKNOWN_ERROR", "JTE_FILE_OVERWRITTEN",
    "JTE_FILE_UNKNOWNFS", "JTE_DIRECTORY_INCOMPLETE", "JTE_SIZE_IMPOSSIBLE", "FL_NOT_READ_WHOLE", "MM_WARNING", "MM_FILE_ALREADY_EXIST", "MM_SAME_DRIVE", "MM_CANT_CREATE_FOLDER", "MM_CANT_WRITE_LIST",
    "FSP_PROGRESS", "FSP_TOTAL", "FSP_ABORT", "FSP_SAVING", "FSP_SCANNING",
    "FSP_SUMMARY", "FSP_ABORTED", "FSP_NOT_SAVED", "FSP_KEPT_AS", "CSP_SEARCH", "CSP_SABORT",
    "CSP_SEARCHING", "FD_FILTER", "FD_LAST_MODIFIED", "FD_SIZE", "FD_TYPE", "FD_CONTENTS", "FD_ANYTIME",
    "FD_IN_THE_LAST", "FD_BETWEEN", "FD_DATE_MASK", "FD_AND", "FD_ANY_SIZE", "FD_TYPE_LABEL",
    "FD_SEARCH_FOR_CONTENTS", "FD_SERACH_STRING", "FD_MATCH_CASE", "FD_OK", "FD_CANCEL", "FD_TIME_YEARS",
    "FD_TIME_MONTHS", "FD_TIME_WEEKS", "FD_TIME_DAYS", "FD_TIME_HOURS", "FD_TIME_MINUTES", "FD_SIZE_GB",
    "FD_SIZE_MB", "FD_SIZE_KB", "FD_SIZE_B", "FD_ALL_TYPES", "FD_NOT_DETECTED_TYPES", "FD_MSG_INVALID_VALUE",
    "FD_MSG_INVALID_DATE", "FD_MSG_SAME_VALUES", "SDD_SELECT_JFS_DRIVE", "SDD_DRIVES_VIEW", "SDD_LOGICAL",
    "SDD_PHYSICAL", "SDD_DRIVE", "SDD_UNDELETE_MODE", "SDD_RECOVERY_MODE", "SDD_DEEP_MODE", "SDD_OK", "SDD_CANCEL", "SDD_IMAGE_FILE",
    "SFD_SELECT_FOLDER", "SFD_OK", "SFD_CANCEL", "SFD_CREATE_FOLDER", "SFD_RECREATE_FOLDERS", "NFD_CREATE_NEW_FOLDER", "NFD_CURRENT_PATH",
    "NFD_NEW_FOLDER", "NFD_OK", "NFD_CANCEL", "AD_ABOUT", "AD_DESCRIPTION", "AD_OK",
    // Saving: a stopped save, names the destination changed, links, the folder dialog's path field
    "FSP_NOT_STARTED", "FSP_MORE_NOT_STARTED", "FSP_LINK_NOT_SAVED", "FSP_SYMBOLIC_LINK", "FSP_LINKS_MADE",
    "FSP_RENAMED", "FSP_NAME_SHORTENED", "FSP_NAME_TAKEN", "FSP_MORE_RENAMED", "SFD_PATH", "SFD_NO_SUCH_FOLDER",
    // the list window: folders being read, shown counts, recent volumes
    "FL_READING", "SS_SHOWN_OF_FOUND", "MENU_RECENT", "MENU_RECENT_RECOVERY", "MENU_RECENT_DEEP",
    // Reads on a worker, progress with bytes, speed and time left, aborted work.
    "VDF_CREATED", "VED_CREATED", "FSP_SAVING_FILE", "FSP_BYTES_DONE", "FSP_SPEED", "FSP_TIME_LEFT",
    "CSP_SEARCHING_FILE", "CSP_NOT_SEARCHED", "FSP_FILE_ABORTED",
    "JTE_VOLUME_SHORT", "SV_VOLUME_SHORT", "SS_SCAN_STOPPED", "EB_VOLUME", "SDD_NOT_READABLE",
    "CCT_CREATION_TIP",
};

// The format keys of the application and the argument kinds each one receives
// ("s" text, "d" integer, in order).
struct FormatKey {
    const char* key;
    const char* kinds;
};
const std::vector<FormatKey>& FormatKeys() {
    static const std::vector<FormatKey> keys = {
        {"SS_SCANNING_DRIVE", "sdd"},      // volume name, percent, files found
        {"SS_SCANNING_COMPLETED", "d"},    // files found
        {"SS_SHOWN_OF_FOUND", "dd"},       // files shown, files found
        {"VDF_VIEW_DELETED_FILE", "dd"},   // inode low word, high word
        {"VDF_FIRST_KB", "d"},             // kilobytes shown (64)
        {"VDF_MODIFIED", "s"},             // the inode's modification, to the nanosecond
        {"VDF_MODE_OWNER", "sdd"},         // rights as ls shows them, uid, gid
        {"VED_VIEW_EA", "dd"},             // inode low word, high word
        {"MM_FILE_ALREADY_EXIST", "s"},    // full target path
        {"FSP_SAVING", "ddd"},             // inode (one 32-bit word), file index, total files
        {"FSP_SUMMARY", "dd"},             // files saved, files of the save
        {"FSP_KEPT_AS", "s"},              // name of the incomplete copy kept
        {"CSP_SEARCHING", "ddddd"},        // inode low, inode high, searched, to search, found
        // Progress with names, bytes, speed and time left; the creation stamp in the viewers.
        {"VDF_CREATED", "s"},              // the inode's creation, to the nanosecond
        {"VED_CREATED", "s"},              // the same, in the attribute viewer's title
        {"FSP_SAVING_FILE", "sdd"},        // file name, file index, total files
        {"FSP_BYTES_DONE", "ss"},          // bytes done, bytes in all (as amounts with units)
        {"FSP_SPEED", "s"},                // an amount per second
        {"FSP_TIME_LEFT", "s"},            // the time left, h:mm:ss or m:ss
        {"CSP_SEARCHING_FILE", "sddd"},    // file name, searched, to search, found
        {"CSP_NOT_SEARCHED", "dd"},        // files not searched, files to search
        {"SS_SCAN_STOPPED", "d"},          // files found
        {"EB_VOLUME", "s"},                // the volume's path
        {"SV_VOLUME_SHORT", "dd"},         // bytes there, bytes the volume says it has
        // A stopped save's files not listed, other names not listed.
        {"FSP_MORE_NOT_STARTED", "d"},     // files and folders not started beyond those listed
        {"FSP_MORE_RENAMED", "d"},         // renamed files beyond those listed
        {"FSP_LINKS_MADE", "d"},           // symbolic links a save made anew
    };
    return keys;
}

// One argument of each kind, as the callers pass them.
FormatArg SampleOf(char kind) { return kind == 's' ? FormatArg("/dev/sdb1") : FormatArg(1234u); }

// The parameter is the file's name. googletest builds a new fixture for each test, so each one
// loads its own table and none depends on another having run.
class ShippedLanguageFile : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        path_ = std::string(NALO_RESOURCE_DIR) + "/" + GetParam();
        // A fatal failure in SetUp keeps the test body from running, so a file that cannot be
        // loaded gives this one message and not one for each key.
        ASSERT_TRUE(LoadLanguageFile(table_, path_)) << path_;
    }
    std::string path_;
    LanguageTable table_;
};

TEST_P(ShippedLanguageFile, HasATextForEveryKeyAndNoOthers) {
    std::set<std::string> known(std::begin(kKeys), std::end(kKeys));
    for (const char* key : kKeys) {
        t_string text;
        EXPECT_TRUE(FindInTable(table_, key, text) && !text.trimRight().empty()) << GetParam() << ": " << key;
    }
    std::set<std::string> seen;
    table_.forEach([&](std::size_t, const t_string& line) {
        std::string key = line.str().substr(0, line.str().find('='));
        if (line.trimRight().empty()) return true;
        EXPECT_TRUE(known.count(key)) << GetParam() << ": unknown key " << key;
        EXPECT_TRUE(seen.insert(key).second) << GetParam() << ": duplicate " << key;
        return true;
    });
}

TEST_P(ShippedLanguageFile, FormatTextsTakeTheirArguments) {
    for (const FormatKey& format : FormatKeys()) {
        t_string text;
        ASSERT_TRUE(FindInTable(table_, format.key, text)) << format.key;
        std::string kinds;
        ASSERT_TRUE(FormatConversions(text.str(), kinds)) << GetParam() << ": " << format.key;
        EXPECT_EQ(kinds, format.kinds) << GetParam() << ": " << format.key << " = " << text.str();
        std::string formatted;
        switch (std::string(format.kinds).size()) {
        case 1: EXPECT_TRUE(FormatChecked(text.str(), {SampleOf(format.kinds[0])}, formatted)); break;
        case 2:
            EXPECT_TRUE(FormatChecked(text.str(),
                                      {SampleOf(format.kinds[0]), format.kinds[1] == 's' ? FormatArg("x") : FormatArg(0u)},
                                      formatted));
            break;
        case 3:
            EXPECT_TRUE(FormatChecked(text.str(),
                                      {SampleOf(format.kinds[0]), SampleOf(format.kinds[1]), SampleOf(format.kinds[2])},
                                      formatted));
            break;
        case 4:
            EXPECT_TRUE(FormatChecked(text.str(),
                                      {SampleOf(format.kinds[0]), SampleOf(format.kinds[1]), SampleOf(format.kinds[2]),
                                       SampleOf(format.kinds[3])},
                                      formatted));
            break;
        default: EXPECT_TRUE(FormatChecked(text.str(), {1234u, 0u, 5, 10, 2}, formatted)); break;
        }
        const char* first = format.kinds[0] == 's' ? "/dev/sdb1" : "1234";
        EXPECT_NE(formatted.find(first), std::string::npos) << GetParam() << ": " << formatted;
    }
}

// These texts must not contain the character % at all, so even a doubled %% fails. A text that
// takes arguments has to be listed in FormatKeys, which exempts it here and has it checked by the
// test above.
TEST_P(ShippedLanguageFile, TextsThatAreNotFormatsHoldNoConversion) {
    std::set<std::string> formats;
    for (const FormatKey& format : FormatKeys()) formats.insert(format.key);
    for (const char* key : kKeys) {
        if (formats.count(key)) continue;
        t_string text;
        // The result is not looked at here, since HasATextForEveryKeyAndNoOthers already reports a
        // missing key.
        FindInTable(table_, key, text);
        EXPECT_EQ(text.str().find('%'), std::string::npos) << GetParam() << ": " << key;
    }
}

// Runs the three tests once for each file, six in all. Another language is covered by adding its
// file name, spelled as on disk because the path is built from it.
INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguageFile, ::testing::Values("NALO_EN.LNG", "NALO_de.LNG"));

}  // namespace
}  // namespace nalo
