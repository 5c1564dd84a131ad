// The C interface from a C11 program that includes only include/: it compiles, links
// against the library and walks and copies the committed volumes as the manifests say.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "fixtures.h"
#include "run_program.h"

namespace {

struct Listed {
    std::uint32_t inode = 0;
    std::uint64_t size = 0;
    std::uint32_t attributes = 0;
    std::string copied, code;
};

std::map<std::string, Listed> Parse(const std::string& out) {
    std::map<std::string, Listed> listed;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);  // the version
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string path, inode, size, attributes;
        Listed entry;
        std::getline(fields, path, '\t');
        fields >> entry.inode >> entry.size >> entry.attributes >> entry.copied >> entry.code;
        listed[path] = entry;
    }
    return listed;
}

}  // namespace

class CClient : public ::testing::TestWithParam<const char*> {};

TEST_P(CClient, WalksAndCopiesTheVolume) {
    const fixtures::Manifest& manifest = fixtures::LoadManifest(GetParam());
    testing_support::ProgramResult run =
        testing_support::RunProgram(C_CLIENT_PATH, {fixtures::ImagePath(GetParam())}, "", {"LC_ALL=C.UTF-8"});
    ASSERT_EQ(run.exitCode, 0) << run.out.substr(0, 2000);
    ASSERT_EQ(run.out.rfind("version 1.6\n", 0), 0u) << run.out.substr(0, 200);
    std::map<std::string, Listed> listed = Parse(run.out);
    std::size_t expected = 0;
    for (const fixtures::Entry& entry : manifest.entries) {
        if (entry.deleted || entry.path == "/") continue;
        ++expected;
        auto found = listed.find(entry.path);
        ASSERT_NE(found, listed.end()) << entry.path;
        EXPECT_EQ(found->second.inode, entry.inode) << entry.path;
        if (entry.type == "file") {
            EXPECT_EQ(found->second.size, entry.size) << entry.path;
            EXPECT_EQ(found->second.copied, std::to_string(entry.size)) << entry.path;
            EXPECT_EQ(found->second.code, "0") << entry.path;
        }
    }
    std::size_t metadata = 0;
    for (const auto& [path, entry] : listed) metadata += path.rfind("/$", 0) == 0 ? 1 : 0;
    EXPECT_EQ(listed.size() - metadata, expected);
}

INSTANTIATE_TEST_SUITE_P(Images, CClient, ::testing::Values("jfs-indexed.img", "ntfs-512.img"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('-'));
                         });

// In a locale whose code set no code page number names, names still convert by the code
// set's own name: letters it holds keep them instead of ending the name there.
TEST(CClientInALocale, NamesConvertInTheLocalesCodeSet) {
    const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-legacy.img");
    ASSERT_NE(manifest.find("/names/caf\u00e9-d\u00e9j\u00e0-vu.txt"), nullptr);
    testing_support::ProgramResult run = testing_support::RunProgram(
        C_CLIENT_PATH, {fixtures::ImagePath("jfs-legacy.img")}, "",
        {"LOCPATH=" NALO_LOCALES, "LC_ALL=en_US.ISO-8859-15", "LSAN_OPTIONS=suppressions=" NALO_LOCALE_PATH_LEAKS});
    ASSERT_EQ(run.exitCode, 0) << run.out.substr(0, 2000);
    EXPECT_EQ(Parse(run.out).count("/names/caf\xE9-d\xE9j\xE0-vu.txt"), 1u) << "in ISO-8859-15";
}

// A locale that cannot show a name gets the whole name in UTF-8, never the part before its
// first letter beyond the locale ("caf" of "café-déjà-vu.txt").
TEST(CClientInALocale, NamesTheLocaleCannotShowComeWholeInUtf8) {
    struct Case {
        const char* locale;
        const char* name;  // as listed
    } cases[] = {
        {"LC_ALL=C", "/names/caf\xC3\xA9-d\xC3\xA9j\xC3\xA0-vu.txt"},
        {"LC_ALL=C", "/names/\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0.txt"},
        {"LC_ALL=en_US.ISO-8859-15", "/names/caf\xE9-d\xE9j\xE0-vu.txt"},
        {"LC_ALL=en_US.ISO-8859-15", "/names/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82-\xD0\xBC\xD0\xB8\xD1\x80.txt"},
    };
    for (const Case& c : cases) {
        testing_support::ProgramResult run = testing_support::RunProgram(
            C_CLIENT_PATH, {fixtures::ImagePath("jfs-indexed.img")}, "",
            {"LOCPATH=" NALO_LOCALES, c.locale, "LSAN_OPTIONS=suppressions=" NALO_LOCALE_PATH_LEAKS});
        ASSERT_EQ(run.exitCode, 0) << c.locale << run.out.substr(0, 2000);
        EXPECT_EQ(Parse(run.out).count(c.name), 1u) << c.locale << " " << c.name;
    }
}
