// A size no file of its volume's kind can have, as the application meets it: the scan
// lists the file as one without data and says why, and a save names it with the code.
#include <QApplication>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "copy_job.h"
#include "file_list_model.h"
#include "fixtures.h"
#include "language.h"
#include "qt_text.h"
#include "result_codes.h"
#include "scan_worker.h"
#include "test_support.h"
#include "volume_helpers.h"

namespace fs = std::filesystem;
using namespace nalo;

namespace {

// Set during static initialisation, before main runs. setlocale gives null when C.UTF-8 is not
// installed, and the test asserts this flag first, so such a machine fails there and not in a
// later step.
const bool kUtf8Locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

// A copy of a committed JFS image where the inode's size field says `size`: every
// dinode image of it is patched, the log's copies too.
fs::path WithSize(const std::string& image, const fixtures::Entry& file, std::uint64_t size) {
    std::vector<std::uint8_t> bytes = testing_support::ReadFileBytes(fixtures::ImagePath(image));
    // The walk goes in steps of 512 bytes, and its bound keeps both reads and the write inside the
    // buffer; a shorter tail is left as it is.
    for (std::size_t at = 0; at + 512 <= bytes.size(); at += 512) {
        std::uint32_t number = 0;
        std::uint64_t stored = 0;
        std::memcpy(&number, &bytes[at + 8], 4);
        std::memcpy(&stored, &bytes[at + 24], 8);
        // Both the number at byte 8 and the old size at byte 24 must match, so a block that merely
        // holds the same number there stays untouched.
        if (number == file.inode && stored == file.size) std::memcpy(&bytes[at + 24], &size, 8);
    }
    fs::path path = fs::temp_directory_path() / ("nalo-size-" + std::to_string(getpid()) + ".img");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

TEST(ImpossibleSize, TheScanMarksTheFileAndASaveNamesIt) {
    ASSERT_TRUE(kUtf8Locale);
    LanguageSetup languages;
    languages.directories = {std::string(NALO_RESOURCE_DIR) + "/"};
    languages.defaultFileMissing = [](const std::string&) { std::exit(1); };
    LoadLanguages(languages);
    const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-indexed.img");
    const fixtures::Entry& removed = *manifest.find("/doomed/large.bin");
    const fs::path image = WithSize("jfs-indexed.img", removed, 0x7FFFFFFFFFFFFFFFull);
    testing_support::OpenVolume volume;
    ASSERT_EQ(volume.open(image.string()), 0u);

    // Without this flag the checks in the loop would pass unseen if the scan did not list the file
    // at all.
    bool listed = false;
    for (FileEntry& entry : testing_support::FindAll(volume.get(), 0)) {
        if (entry.inode != removed.inode) continue;
        listed = true;
        EXPECT_EQ(entry.size, 0x7FFFFFFFFFFFFFFFull);
        ScanBuffers buffers;
        FileRecord record = ScannedRecord(volume.get(), entry, buffers);
        EXPECT_TRUE(record.noData);
        EXPECT_EQ(record.dataCode, JTE_SIZE_IMPOSSIBLE);
        FileListModel model(nullptr);
        model.appendRecords({record});
        EXPECT_EQ(model.data(model.index(0, 0), Qt::ToolTipRole).toString(), TextOf("JTE_SIZE_IMPOSSIBLE"));
    }
    EXPECT_TRUE(listed) << "the file is listed with its size as it stands";

    const fs::path folder = fs::temp_directory_path() / ("nalo-size-save-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The item carries the manifest's old, possible size, so the code expected below has to come
    // from the size in the volume's inode.
    SaveItem item{removed.inode, removed.name(), removed.size, false, {}, {}};
    CopyJob job(volume.get(), 0, (folder / removed.name()).string(), {item}, false);  // one file: its path
    SaveOutcome outcome = job.CopyFiles();
    EXPECT_FALSE(outcome.complete());
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].code, JTE_SIZE_IMPOSSIBLE);
    EXPECT_EQ(outcome.failures[0].path, removed.name());
    // A refused save must not leave an empty or partial file behind under the target name.
    EXPECT_FALSE(fs::exists(folder / removed.name()));
    fs::remove_all(folder);
    fs::remove(image);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the QApplication is built, so the variable has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
