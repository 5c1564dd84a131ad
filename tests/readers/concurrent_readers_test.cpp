// Both readers on several threads at once, each thread with its own context, as the
// application's scan, content search and copy threads use them: every walk of the
// directory tree gives what a walk on one thread gives.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "volume_helpers.h"

namespace {

const bool kUtf8Locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

constexpr int kThreads = 8;
constexpr int kRounds = 3;
const char* const kImages[] = {"jfs-indexed.img", "ntfs-512.img"};

// Every entry under the root, one line each: path, inode, size, attributes, and the
// first bytes of each file.
std::vector<std::string> WalkTree(const std::string& image) {
    std::vector<std::string> lines;
    testing_support::OpenVolume volume;
    if (volume.open(image) != 0) return {"open failed"};
    std::vector<std::pair<std::string, std::uint32_t>> pending{{"", 2}};
    while (!pending.empty()) {
        auto [path, inode] = pending.back();
        pending.pop_back();
        std::uint32_t code = 0;
        for (const FileEntry& entry : testing_support::ListDirectory(volume.get(), inode, 1, &code)) {
            std::string child = path + "/" + entry.name;
            if (path.empty() && entry.name[0] == '$') continue;  // NTFS metadata
            std::string line = child + " " + std::to_string(entry.inode) + " " + std::to_string(entry.size) + " " +
                               std::to_string(entry.attributes);
            if (entry.attributes & FILE_ATTR_DIRECTORY) {
                if (entry.inode != inode) pending.emplace_back(child, entry.inode);
            } else {
                char head[64] = {};
                std::uint32_t length = sizeof head;
                line += " " + std::to_string(JFSRead(volume.get(), entry.inode, 0, 0, head, &length)) + " " +
                        std::string(head, length);
            }
            lines.push_back(line);
        }
        if (code != 0) lines.push_back(path + " listing ended with " + std::to_string(code));
    }
    return lines;
}

}  // namespace

TEST(ConcurrentReaders, EightThreadsWalkingJfsAndNtfsTreesSeeWhatOneThreadSees) {
    ASSERT_TRUE(kUtf8Locale);
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    std::vector<std::string> paths;
    std::vector<std::vector<std::string>> alone;
    for (const char* image : kImages) {
        paths.push_back(fixtures::ImagePath(image));
        alone.push_back(WalkTree(paths.back()));
        ASSERT_GT(alone.back().size(), 350u) << image;
    }
    // results[thread][round * images + image]
    std::vector<std::vector<std::vector<std::string>>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                for (std::size_t i = 0; i < paths.size(); ++i)
                    results[t].push_back(WalkTree(paths[(i + t) % paths.size()]));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(results[t].size(), kRounds * paths.size());
        for (std::size_t walk = 0; walk < results[t].size(); ++walk) {
            std::size_t image = (walk % paths.size() + t) % paths.size();
            EXPECT_TRUE(results[t][walk] == alone[image]) << "thread " << t << ", " << kImages[image];
        }
    }
}
