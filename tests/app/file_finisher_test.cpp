// The end of copied files on the finisher's thread: each file's length checked and cut
// to what it must hold, its times set, its descriptor closed, and the ends handed back in
// the order the files came, whether they are taken as they come or all at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_finisher.h"
#include "result_codes.h"

namespace fs = std::filesystem;
using namespace nalo;

namespace {

struct Case {
    const char* what;
    std::size_t written;  // bytes in the file when it is handed over
    std::uint64_t size;   // what it must hold
    std::uint32_t copied; // the library's code
    std::uint32_t code;   // the end's code
    off_t length;         // the file's length afterwards
    bool timesSet;
};

const Case kCases[] = {
    {"whole", 100, 100, NO_ERROR, NO_ERROR, 100, true},
    {"empty", 0, 0, NO_ERROR, NO_ERROR, 0, true},
    {"past its end: cut back", 4096, 100, NO_ERROR, NO_ERROR, 100, true},
    {"short: never whole", 50, 100, NO_ERROR, JTE_UNABLE, 50, false},
    {"the copy failed: its code stays", 30, 100, JTE_CANCELLED, JTE_CANCELLED, 30, false},
};

class FileFinisherTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("file-finisher-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The file for case `index` (the cases in turn), open for writing with its bytes in it.
    CopiedFile Open(std::size_t index, std::string& path) {
        const Case& c = kCases[index % std::size(kCases)];
        path = (folder_ / ("f" + std::to_string(index))).string();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        const std::string bytes(c.written, 'x');
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        FileTimes times{1000000000 + static_cast<std::time_t>(index), 1200000000 + static_cast<std::time_t>(index),
                        123456789, 987654321};
        return {fd, c.copied, c.size, times};
    }

    void ExpectEnded(std::size_t index, const std::string& path, const EndedFile& ended) {
        const Case& c = kCases[index % std::size(kCases)];
        SCOPED_TRACE(std::string(c.what) + " #" + std::to_string(index));
        EXPECT_EQ(ended.code, c.code);
        EXPECT_EQ(ended.written, static_cast<off_t>(c.written));
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_size, c.length);
        EXPECT_EQ(status.st_mtim.tv_sec == 1200000000 + static_cast<std::time_t>(index), c.timesSet);
        if (c.timesSet) {
            EXPECT_EQ(status.st_mtim.tv_nsec, 987654321);
        }
    }

    static bool Closed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

    fs::path folder_;
};

TEST_F(FileFinisherTest, EndsEachFileAsItsCaseSaysInTheOrderTheyCame) {
    for (bool takenAsTheyCome : {true, false}) {
        SCOPED_TRACE(takenAsTheyCome ? "taken as they come" : "taken all at the end");
        // More files than a few batches, so that handing over waits for room.
        constexpr std::size_t kFiles = 203;
        std::vector<std::string> paths(kFiles);
        std::vector<int> descriptors;
        std::vector<EndedFile> ended;
        {
            FileFinisher finisher;
            for (std::size_t i = 0; i < kFiles; ++i) {
                const CopiedFile file = Open(i, paths[i]);
                descriptors.push_back(file.fd);
                finisher.add(file);
                if (takenAsTheyCome) {
                    for (const EndedFile& one : finisher.take(false)) ended.push_back(one);
                }
            }
            for (const EndedFile& one : finisher.take(true)) ended.push_back(one);
            ASSERT_EQ(ended.size(), kFiles);
            for (int fd : descriptors) EXPECT_TRUE(Closed(fd)) << fd;
            EXPECT_TRUE(finisher.take(true).empty());
        }
        for (std::size_t i = 0; i < kFiles; ++i) ExpectEnded(i, paths[i], ended[i]);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
}

TEST_F(FileFinisherTest, FilesNeverTakenAreStillEndedAndClosedWhenItGoes) {
    std::vector<std::string> paths(5);
    std::vector<int> descriptors;
    {
        FileFinisher finisher;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const CopiedFile file = Open(i, paths[i]);
            descriptors.push_back(file.fd);
            finisher.add(file);  // fewer than a batch: still with the adding side
        }
    }
    for (int fd : descriptors) EXPECT_TRUE(Closed(fd)) << fd;
    struct stat status {};
    ASSERT_EQ(stat(paths[2].c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 100);  // cut back to what it must hold
}

TEST_F(FileFinisherTest, NothingAddedNothingTaken) {
    FileFinisher finisher;
    EXPECT_TRUE(finisher.take(false).empty());
    EXPECT_TRUE(finisher.take(true).empty());
}

}  // namespace
