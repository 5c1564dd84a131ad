// The JFS reader's times against jfs_debugfs on volumes the kernel wrote: the creation
// stamp (di_otime) is the record's creation, apart from the change time (di_ctime) that
// a deletion moves, in both the inode query and the FileEntry of a deleted file.
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <regex>
#include <sstream>

#include "date_time.h"
#include "fixtures.h"
#include "run_program.h"
#include "volume_helpers.h"

using testing_support::OpenVolume;

namespace {

// Seconds as jfs_debugfs prints them; a member stays 0 when its line did not turn up in the
// output.
struct Stamps {
    std::int64_t created = 0;  // di_otime
    std::int64_t changed = 0;  // di_ctime
};

// jfs_debugfs's display of each inode: "i N" shows it, "x" leaves its change prompt.
std::map<std::uint32_t, Stamps> DebugfsStamps(const std::string& image, const std::vector<std::uint32_t>& inodes) {
    // All inodes go to one run of the program; the closing "q" ends it, so that its output is
    // complete when it is read.
    std::string commands;
    for (std::uint32_t inode : inodes) commands += "i " + std::to_string(inode) + "\nx\n";
    commands += "q\n";
    const std::string out = testing_support::RunProgram("/sbin/jfs_debugfs", {image}, commands).out;
    std::map<std::uint32_t, Stamps> stamps;
    // A match fills one of the three groups, and the filled group tells which kind of line was
    // met.
    const std::regex shown(
        R"(Inode (\d+) at block|di_otime\.tv_sec:\s+0x([0-9a-f]+)|di_ctime\.tv_sec:\s+0x([0-9a-f]+))");
    // The stamp lines do not name their inode, so the last header seen decides where they go. The
    // map gets an entry with the first stamp line, not with the header.
    std::uint32_t current = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), shown), end; it != end; ++it) {
        // Base 16 turns a printed 0x5f000000 into 1593835520 seconds.
        const std::smatch& m = *it;
        if (m[1].matched) current = static_cast<std::uint32_t>(std::stoul(m[1]));
        else if (m[2].matched) stamps[current].created = std::stoll(m[2], nullptr, 16);
        else stamps[current].changed = std::stoll(m[3], nullptr, 16);
    }
    return stamps;
}

class JfsCreationStamp : public ::testing::TestWithParam<const char*> {
protected:
    // A fatal failure here keeps the test body from running on a volume that did not open.
    void SetUp() override {
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
        TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
        image_ = fixtures::ImagePath(GetParam());
        ASSERT_EQ(volume_.open(image_), 0u);
    }
    std::string image_;
    OpenVolume volume_;
};

}  // namespace

// The inode query is held against jfs_debugfs for live and deleted files alike, then the packed
// dates of the deleted entries are checked on their own.
TEST_P(JfsCreationStamp, InodeInfoAndDeletedEntriesCarryTheCreationStampApartFromTheChange) {
    std::vector<FileEntry> deleted = testing_support::FindAll(volume_.get(), 0);
    std::vector<std::uint32_t> inodes;
    for (const fixtures::Entry& entry : fixtures::LoadManifest(GetParam()).entries)
        if (!entry.deleted && entry.path != "/") inodes.push_back(entry.inode);
    for (const FileEntry& entry : deleted) inodes.push_back(entry.inode);
    const std::map<std::uint32_t, Stamps> oracle = DebugfsStamps(image_, inodes);
    // Inodes that jfs_debugfs did not show are skipped below, so without this floor an empty
    // answer would pass the loop unnoticed.
    ASSERT_GE(oracle.size(), inodes.size() / 2) << "jfs_debugfs showed the inodes";

    for (std::uint32_t inode : inodes) {
        auto found = oracle.find(inode);
        if (found == oracle.end()) continue;
        InodeInfo info{};
        ASSERT_EQ(JFSQueryInodeInfo(volume_.get(), inode, 0, &info), 0u) << inode;
        EXPECT_TRUE(info.kept & INODE_INFO_CREATION);
        EXPECT_EQ(info.creation.seconds, found->second.created) << "inode " << inode;
        EXPECT_EQ(info.change.seconds, found->second.changed) << "inode " << inode;
    }
    int movedByDeletion = 0;
    for (const FileEntry& entry : deleted) {
        // Here a missing inode is not skipped: at() throws and the test fails.
        const Stamps& stamps = oracle.at(entry.inode);
        const readers::PackedDateTime created = readers::PackDateTime(static_cast<std::uint32_t>(stamps.created));
        const readers::PackedDateTime changed = readers::PackDateTime(static_cast<std::uint32_t>(stamps.changed));
        // The birth fields carry di_otime, while the fields named creation carry di_ctime, so
        // mixing up the two pairs fails here.
        EXPECT_EQ(entry.birthDate, created.date) << entry.inode;
        EXPECT_EQ(entry.birthTime, created.time) << entry.inode;
        EXPECT_EQ(entry.creationDate, changed.date) << entry.inode;
        EXPECT_EQ(entry.creationTime, changed.time) << entry.inode;
        movedByDeletion += stamps.created != stamps.changed;
    }
    // If the two stamps agreed in all deleted files, the checks above could not tell one field
    // from the other.
    EXPECT_GT(movedByDeletion, 0) << "a deletion moves the change time away from the creation";
}

INSTANTIATE_TEST_SUITE_P(Volumes, JfsCreationStamp, ::testing::Values("jfs-os2.img", "jfs-indexed.img"),
                         [](const auto& info) {
                             // Test names take letters, digits and underscores, so jfs-os2.img
                             // becomes jfs_os2_img.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-' || c == '.') c = '_';
                             return name;
                         });
