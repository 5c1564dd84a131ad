// A copy of a volume that stopped early: both readers open it, say once how much of it is
// there, give back every file the copy still holds and fail the others with the code
// of a short volume, never with a damaged structure or a wrong byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "volume_helpers.h"

namespace fs = std::filesystem;
using testing_support::OpenVolume;

namespace {

const bool kUtf8Locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}
void Capture(const char* text) { Lines().push_back(text); }

int ShortVolumeLines() {
    int count = 0;
    for (const std::string& line : Lines()) count += line.find("shorter than it says") != std::string::npos;
    return count;
}

// The first `bytes` of a committed image, in a file of its own.
std::string CutCopy(const std::string& image, std::uint64_t bytes) {
    const fs::path copy = fs::temp_directory_path() / ("short-" + std::to_string(getpid()) + "-" + image);
    std::ifstream in(fixtures::ImagePath(image), std::ios::binary);
    std::vector<char> head(bytes);
    in.read(head.data(), static_cast<std::streamsize>(bytes));
    std::ofstream(copy, std::ios::binary).write(head.data(), in.gcount());
    return copy.string();
}

struct Cut {
    const char* image;
    std::uint64_t claimedBytes;  // the superblock's or boot sector's size of the volume
    std::uint64_t keptBytes;     // how much of it the copy keeps
};

class ShortVolume : public ::testing::TestWithParam<Cut> {
protected:
    void SetUp() override {
        ASSERT_TRUE(kUtf8Locale);
        Lines().clear();
        TesselSetDiagnosticSink(Capture);
    }
    void TearDown() override {
        TesselSetDiagnosticSink(nullptr);
        if (!copy_.empty()) fs::remove(copy_);
    }
    std::string copy_;
};

}  // namespace

TEST_P(ShortVolume, TheWholeVolumeIsThere) {
    OpenVolume volume;
    ASSERT_EQ(volume.open(fixtures::ImagePath(GetParam().image)), 0u);
    std::uint64_t present = 1, claimed = 1;
    EXPECT_EQ(JFSQueryVolumeExtent(volume.get(), &present, &claimed), 0u);
    EXPECT_EQ(claimed, GetParam().claimedBytes);
    EXPECT_EQ(present, claimed);
    EXPECT_EQ(ShortVolumeLines(), 0);
}

TEST_P(ShortVolume, ACutCopyOpensSaysHowMuchIsThereAndGivesBackWhatItHolds) {
    const Cut cut = GetParam();
    copy_ = CutCopy(cut.image, cut.keptBytes);
    OpenVolume volume;
    ASSERT_EQ(volume.open(copy_), 0u);
    std::uint64_t present = 0, claimed = 0;
    EXPECT_EQ(JFSQueryVolumeExtent(volume.get(), &present, &claimed), JTE_VOLUME_SHORT);
    EXPECT_EQ(present, cut.keptBytes);
    EXPECT_EQ(claimed, cut.claimedBytes);
    ASSERT_EQ(ShortVolumeLines(), 1);
    const std::string said = "The volume is shorter than it says: " + std::to_string(cut.keptBytes) + " of " +
                             std::to_string(cut.claimedBytes) + " bytes are there\n";
    EXPECT_NE(std::find(Lines().begin(), Lines().end(), said), Lines().end()) << said;

    int whole = 0, missing = 0;
    for (const fixtures::Entry& entry : fixtures::LoadManifest(cut.image).entries) {
        if (entry.deleted || entry.type != "file" || !entry.sha256 || entry.size == 0) continue;
        testing_support::CopyResult copied = testing_support::ReadWholeFile(volume.get(), entry.inode);
        if (copied.code == JTE_VOLUME_SHORT) {
            ++missing;
            continue;
        }
        ASSERT_EQ(copied.code, 0u) << entry.path;
        EXPECT_EQ(testing_support::Sha256Hex(copied.bytes), *entry.sha256) << entry.path;
        ++whole;
    }
    EXPECT_GT(whole, 0);
    EXPECT_GT(missing, 0) << "the cut leaves out some file's data";
    EXPECT_EQ(ShortVolumeLines(), 1) << "said once, at open";
}

INSTANTIATE_TEST_SUITE_P(Readers, ShortVolume,
                         ::testing::Values(Cut{"jfs-indexed.img", 63072ull * 512, 4ull << 20},
                                           Cut{"ntfs-512.img", 49151ull * 512, 12ull << 20},
                                           Cut{"ntfs-4096.img", 49151ull * 512, 12ull << 20}),
                         [](const auto& info) {
                             std::string name = info.param.image;
                             for (char& c : name)
                                 if (c == '-' || c == '.') c = '_';
                             return name;
                         });

// Cut before its MFT, an NTFS partition (named so, as partition discovery names it)
// cannot open, and says why instead of calling itself no NTFS.
TEST(ShortNtfsVolume, APartitionWithoutItsMftFailsAsShort) {
    ASSERT_TRUE(kUtf8Locale);
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    const std::string copy = CutCopy("ntfs-512.img", 8192);  // its MFT begins at 16 KiB
    OpenVolume volume;
    std::memcpy(volume.get()->partition.fileSystemName, "NTFS", 5);
    EXPECT_EQ(volume.open(copy), JTE_VOLUME_SHORT);
    fs::remove(copy);
    TesselSetDiagnosticSink(nullptr);
}
