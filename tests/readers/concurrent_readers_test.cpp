// Both readers on several threads at once, each thread with its own context, as the
// application's scan, content search and copy threads use them: every walk of the
// directory tree (listings, file reads, extended attributes) and every deleted-file scan
// (with the names pass and the folders it gives) gives what it gives on one thread.
#include <gtest/gtest.h>

#include <algorithm>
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
// jfs-os2 holds OS/2 attributes and removed files with them, ntfs-deleted removed records.
struct Image {
    const char* name;
    std::size_t fewestLines;  // what a walk that reached the whole volume gives at least
};
const Image kImages[] = {{"jfs-indexed.img", 350}, {"ntfs-512.img", 350}, {"jfs-os2.img", 8}, {"ntfs-deleted.img", 8}};

std::string EaLine(VolumeContext* volume, const FileEntry& entry) {
    if (entry.eaSize == 0) return "";
    static thread_local std::vector<std::uint8_t> buffer(JFSREADEA_MAX_BYTES + 1);
    std::uint32_t code = JFSReadEA(volume, entry.inode, 0, buffer.data());
    std::size_t shown = std::min<std::size_t>(entry.eaSize, buffer.size());
    return " ea " + std::to_string(code) + " " + std::string(buffer.begin(), buffer.begin() + shown);
}

// The deleted-file scan in batches from inode 2 on: each file found with its size, the
// folder the names pass gives it, its extended attributes and its first bytes.
void ScanDeleted(VolumeContext* volume, std::vector<std::string>& lines) {
    std::uint32_t code = 0;
    for (const FileEntry& entry : testing_support::FindAll(volume, 0, &code)) {
        char folder[1024] = {};
        std::uint32_t folderCode = JFSQueryFolder(volume, entry.inode, 0, folder, sizeof folder);
        char head[64] = {};
        std::uint32_t length = sizeof head;
        std::uint32_t readCode = JFSRead(volume, entry.inode, 0, 0, head, &length);
        lines.push_back("deleted " + std::to_string(entry.inode) + " " + entry.name + " " + std::to_string(entry.size) +
                        " " + std::to_string(folderCode) + folder + " " + std::to_string(readCode) + " " +
                        std::string(head, length) + EaLine(volume, entry));
    }
    lines.push_back("scan ended with " + std::to_string(code));
}

// Every entry under the root, one line each: path, inode, size, attributes, and the
// first bytes of each file.
void WalkLive(VolumeContext* volume, std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::uint32_t>> pending{{"", 2}};
    while (!pending.empty()) {
        auto [path, inode] = pending.back();
        pending.pop_back();
        std::uint32_t code = 0;
        for (const FileEntry& entry : testing_support::ListDirectory(volume, inode, 1, &code)) {
            std::string child = path + "/" + entry.name;
            if (path.empty() && entry.name[0] == '$') continue;  // NTFS metadata
            std::string line = child + " " + std::to_string(entry.inode) + " " + std::to_string(entry.size) + " " +
                               std::to_string(entry.attributes);
            if (entry.attributes & FILE_ATTR_DIRECTORY) {
                if (entry.inode != inode) pending.emplace_back(child, entry.inode);
            } else {
                char head[64] = {};
                std::uint32_t length = sizeof head;
                line += " " + std::to_string(JFSRead(volume, entry.inode, 0, 0, head, &length)) + " " +
                        std::string(head, length);
            }
            line += EaLine(volume, entry);
            lines.push_back(line);
        }
        if (code != 0) lines.push_back(path + " listing ended with " + std::to_string(code));
    }
}

std::vector<std::string> WalkTree(const std::string& image) {
    std::vector<std::string> lines;
    testing_support::OpenVolume volume;
    if (volume.open(image) != 0) return {"open failed"};
    WalkLive(volume.get(), lines);
    ScanDeleted(volume.get(), lines);
    return lines;
}

}  // namespace

TEST(ConcurrentReaders, EightThreadsWalkingAndScanningJfsAndNtfsVolumesSeeWhatOneThreadSees) {
    ASSERT_TRUE(kUtf8Locale);
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    std::vector<std::string> paths;
    std::vector<std::vector<std::string>> alone;
    std::size_t deleted = 0, attributes = 0;
    for (const Image& image : kImages) {
        paths.push_back(fixtures::ImagePath(image.name));
        alone.push_back(WalkTree(paths.back()));
        ASSERT_GT(alone.back().size(), image.fewestLines) << image.name;
        for (const std::string& line : alone.back()) {
            deleted += line.starts_with("deleted ");
            attributes += line.find(" ea 0 ") != std::string::npos;
        }
    }
    ASSERT_GT(deleted, 2u);
    ASSERT_GT(attributes, 2u);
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
            EXPECT_TRUE(results[t][walk] == alone[image]) << "thread " << t << ", " << kImages[image].name;
        }
    }
}

namespace {

std::vector<std::string> Names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> names;
    for (const FileEntry& entry : entries) names.push_back(std::string(entry.name) + " " + std::to_string(entry.inode));
    return names;
}

}  // namespace

// A JFS volume's context keeps where its last listing stopped and the inode map pages in
// hand: contexts listing a wide folder in batches of their own sizes, with file reads
// between the batches, while other contexts are opened and closed beside them, each
// list what one thread lists.
TEST(ConcurrentReaders, JfsContextsListingInBatchesWhileOthersOpenAndCloseSeeWhatOneThreadSees) {
    ASSERT_TRUE(kUtf8Locale);
    const char* images[] = {"jfs-indexed.img", "jfs-legacy.img"};
    std::vector<std::vector<std::string>> alone;
    std::vector<std::uint32_t> wide, file;
    for (const char* image : images) {
        const fixtures::Manifest& manifest = fixtures::LoadManifest(image);
        wide.push_back(manifest.find("/wide")->inode);
        file.push_back(manifest.find("/sizes/size-00001.bin")->inode);
        testing_support::OpenVolume volume;
        ASSERT_EQ(volume.open(fixtures::ImagePath(image)), 0u);
        alone.push_back(Names(testing_support::ListDirectory(volume.get(), wide.back(), 1, nullptr, 1000)));
        ASSERT_GT(alone.back().size(), 300u);
    }
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::size_t i = t % 2;
            testing_support::OpenVolume volume;
            if (volume.open(fixtures::ImagePath(images[i])) != 0) {
                ++mismatches[t];
                return;
            }
            const std::uint32_t batch = 1 + 5 * t;
            for (int round = 0; round < 4 * kRounds; ++round) {
                std::vector<std::string> listed;
                std::vector<FileEntry> entries(batch);
                for (std::uint32_t skip = 0;; skip += batch) {
                    std::uint32_t count = batch;
                    if (JFSReadDir(volume.get(), entries.data(), wide[i], 0, &count, skip, 1) != 0) break;
                    for (const std::string& name : Names({entries.begin(), entries.begin() + count}))
                        listed.push_back(name);
                    char head[16];
                    std::uint32_t length = sizeof head;
                    JFSRead(volume.get(), file[i], 0, 0, head, &length);
                    if (count < batch) break;
                }
                mismatches[t] += listed != alone[i];
                testing_support::OpenVolume other;  // opened and closed beside the listing
                if (other.open(fixtures::ImagePath(images[1 - i])) != 0) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// One context used by two threads at once, as the window's scan and its viewers' reads
// use the volume the list shows: the deleted-file scan on one, walks of the tree with
// file reads and attributes on the other, each giving what it gives alone.
TEST(ConcurrentReaders, OneContextSharedByAScanAndTreeWalksSeesWhatOneThreadSees) {
    ASSERT_TRUE(kUtf8Locale);
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    for (const Image& image : kImages) {
        testing_support::OpenVolume volume;
        ASSERT_EQ(volume.open(fixtures::ImagePath(image.name)), 0u) << image.name;
        std::vector<std::string> walked, scanned;
        WalkLive(volume.get(), walked);
        ScanDeleted(volume.get(), scanned);
        int mismatches = 0;
        std::thread scanner([&] {
            for (int round = 0; round < kRounds; ++round) {
                std::vector<std::string> lines;
                ScanDeleted(volume.get(), lines);
                mismatches += lines != scanned;
            }
        });
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::string> lines;
            WalkLive(volume.get(), lines);
            EXPECT_EQ(lines, walked) << image.name;
        }
        scanner.join();
        EXPECT_EQ(mismatches, 0) << image.name;
    }
}
