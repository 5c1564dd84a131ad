// JFS reader throughput on a large volume the kernel wrote, as ratios against peers in
// the same run:
//   scan: JFSFind over every inode vs pread of every inode extent (from inode 3, so the
//     walk alone: the names pass has its own line below);
//   names: the scan with its names pass (from inode 2) vs without it (from inode 3: the
//     root directory is never a deleted file, so both find the same), with the share of
//     the removed files named and a check of each name against the populate pattern
//     ("/dNNN/file-NNNNNN.txt" holding "small file N", every tenth file removed);
//   copy: JFSReadAll of the large file, in a fresh process, into a file on tmpfs and
//         into /dev/null vs `dd bs=128K` of its extents into the same;
//   listing: the whole tree in batches of 16 (as the application lists), in a fresh
//         process, vs `fsck.jfs -n` of the volume;
//   wide folder: /wide alone in batches of 16 vs in batches of 1024, each in a fresh
//         process (a listing that starts over at every batch grows with the square of
//         the folder's size);
//   nalo --list: the application's scan listing, written to /dev/null, vs `fsck.jfs -n`
//         (skipped when the nalo program is not built beside this one), with the library
//         calls of its scan worker alone (JFSFind, JFSReadEA, JFSRead of the first
//         block, JFSQueryFolder), each in a fresh process.
// Usage: jfs_throughput IMAGE   (make IMAGE with tests/fixtures/jfs/generate.py bench)
// The fresh processes are this program again: jfs_throughput --copy IMAGE INODE OUTPUT,
// jfs_throughput --list IMAGE, jfs_throughput --list-folder IMAGE PATH BATCH,
// jfs_throughput --scan-calls IMAGE.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <set>
#include <vector>

#include "extent_walk.h"
#include "fresh_process.h"
#include "iag.h"
#include "inode.h"
#include "layout.h"
#include "tessel.h"
#include "volume_access.h"
#include "xtree.h"

namespace {

using bench::Clock;
using bench::Seconds;
using Range = bench::ByteRange;

// Every allocated inode extent of the fileset, through the IAGs.
std::vector<Range> InodeExtents(VolumeContext* volume) {
    std::vector<Range> ranges;
    std::vector<std::uint8_t> iag(jfs::kPageSize);
    for (std::uint32_t i = 0;; ++i) {
        std::uint64_t address = 0;
        if (jfs::LocateIag(volume, i, address) != 0) break;
        if (volume->readSectors(volume, address, jfs::kPageSize, iag.data(), 0) != 0) break;
        platform::ByteView page(iag.data(), iag.size());
        for (std::uint32_t e = 0; e < jfs::kExtentsPerIag; ++e) {
            auto extent = jfs::InodeExtentAt(page, e);
            if (extent && extent->present())
                ranges.push_back({extent->address << volume->l2BlockSize, jfs::kInodesPerExtent * jfs::kInodeSize});
        }
    }
    return ranges;
}

// The extents of one file, in logical order.
std::vector<Range> FileExtents(VolumeContext* volume, std::uint32_t inode) {
    std::vector<Range> ranges;
    std::vector<std::uint8_t> image(jfs::kInodeSize);
    if (jfs::ReadInode(volume, inode, image.data()) != 0) return ranges;
    auto root = jfs::XtreeNode::Open(jfs::TreeRootOf(platform::ByteView(image.data(), image.size())));
    jfs::WalkLeaves(volume, *root, jfs::WalkCodes{1, 1, 1, 1, 1}, [&](const jfs::Xad& xad) {
        ranges.push_back({xad.address << volume->l2BlockSize, std::uint64_t{xad.length} << volume->l2BlockSize});
        return 0u;
    });
    return ranges;
}

std::uint32_t InodeOfRootEntry(VolumeContext* volume, const char* name) {
    std::vector<FileEntry> entries(256);
    std::uint32_t count = static_cast<std::uint32_t>(entries.size());
    JFSReadDir(volume, entries.data(), 2, 0, &count, 0, 1);
    for (std::uint32_t i = 0; i < count; ++i)
        if (std::strcmp(entries[i].name, name) == 0) return entries[i].inode;
    return 0;
}

struct ScanResult {
    std::size_t found = 0;
    std::vector<FileEntry> named;
};

double Scan(VolumeContext* volume, std::size_t& found, std::uint32_t first = 2, ScanResult* result = nullptr) {
    std::vector<FileEntry> batch(16);
    found = 0;
    Clock::time_point start = Clock::now();
    for (std::uint32_t next = first;;) {
        std::uint32_t count = 16;
        if (JFSFind(volume, batch.data(), next, 0, &count, 0) != 0 || count == 0) break;
        found += count;
        if (result != nullptr)
            for (std::uint32_t i = 0; i < count; ++i)
                if (batch[i].name[0] != '\0') result->named.push_back(batch[i]);
        if (count < 16) break;
        next = batch[count - 1].inode + 1;
    }
    return Seconds(start);
}

std::size_t ListTree(VolumeContext* volume, std::uint32_t directory, std::set<std::uint32_t>& seen) {
    std::vector<FileEntry> batch(16);
    std::size_t listed = 0;
    for (std::uint32_t start = 0;; start += 16) {
        std::uint32_t count = 16;
        if (JFSReadDir(volume, batch.data(), directory, 0, &count, start, 1) != 0) return listed;
        for (std::uint32_t i = 0; i < count; ++i) {
            ++listed;
            if ((batch[i].attributes & FILE_ATTR_DIRECTORY) && seen.insert(batch[i].inode).second)
                listed += ListTree(volume, batch[i].inode, seen);
        }
        if (count < 16) return listed;
    }
}

// Every entry of one directory in batches of `batch`: how many, or 0 when a call failed.
std::size_t ListFolder(VolumeContext* volume, std::uint32_t directory, std::uint32_t batch) {
    std::vector<FileEntry> entries(batch);
    std::size_t listed = 0;
    for (std::uint32_t start = 0;; start += batch) {
        std::uint32_t count = batch;
        if (JFSReadDir(volume, entries.data(), directory, 0, &count, start, 1) != 0) return 0;
        listed += count;
        if (count < batch) return listed;
    }
}

// The inode of a folder by its path from the root, 0 when it is not there.
std::uint32_t FolderInode(VolumeContext* volume, const std::string& path) {
    std::uint32_t directory = 2;
    std::vector<FileEntry> entries(1024);
    for (std::size_t at = 1; directory != 0 && at < path.size();) {
        std::size_t end = std::min(path.find('/', at), path.size());
        const std::string name = path.substr(at, end - at);
        at = end + 1;
        std::uint32_t found = 0;
        for (std::uint32_t start = 0; found == 0;) {
            std::uint32_t count = static_cast<std::uint32_t>(entries.size());
            if (JFSReadDir(volume, entries.data(), directory, 0, &count, start, 1) != 0 || count == 0) break;
            for (std::uint32_t i = 0; i < count && found == 0; ++i)
                if (name == entries[i].name) found = entries[i].inode;
            start += count;
        }
        directory = found;
    }
    return directory;
}

// The library calls of the application's scan worker alone: JFSFind in batches of 16,
// and for each file found its extended attributes, its first block and its folder.
std::size_t ScanWorkerCalls(VolumeContext* volume) {
    std::vector<FileEntry> batch(16);
    std::vector<std::uint8_t> data(4096), attributes(JFSREADEA_MAX_BYTES);
    std::size_t found = 0;
    for (std::uint32_t start = 2;;) {
        std::uint32_t count = 16;
        if (JFSFind(volume, batch.data(), start, 0, &count, 0) != 0 || count == 0) break;
        for (std::uint32_t i = 0; i < count; ++i) {
            const FileEntry& entry = batch[i];
            if (entry.attributes & FILE_ATTR_DIRECTORY) continue;
            ++found;
            if (entry.eaSize > 0) JFSReadEA(volume, entry.inode, 0, attributes.data());
            std::uint32_t length = static_cast<std::uint32_t>(data.size());
            if (entry.size != 0) JFSRead(volume, entry.inode, 0, 0, data.data(), &length);
            char folder[1024];
            JFSQueryFolder(volume, entry.inode, 0, folder, sizeof folder);
        }
        if (count < 16) break;
        start = batch[count - 1].inode + 1;
    }
    return found;
}

// One task of a fresh process: exit status 0 when it went through.
int RunTask(int argc, char** argv) {
    VolumeContext volume {};
    if (JFSOpen(argv[2], &volume) != 0) return 1;
    int status = 1;
    if (std::strcmp(argv[1], "--copy") == 0 && argc == 5) {
        status = bench::CopyTask(&volume, static_cast<std::uint32_t>(std::stoul(argv[3])), argv[4]);
    } else if (std::strcmp(argv[1], "--list") == 0) {
        std::set<std::uint32_t> seen{2};
        std::size_t listed = ListTree(&volume, 2, seen);
        std::printf("%zu\n", listed);
        status = listed > 0 ? 0 : 1;
    } else if (std::strcmp(argv[1], "--scan-calls") == 0) {
        std::size_t found = ScanWorkerCalls(&volume);
        std::printf("%zu\n", found);
        status = found > 0 ? 0 : 1;
    } else if (std::strcmp(argv[1], "--list-folder") == 0 && argc == 5) {
        std::uint32_t folder = FolderInode(&volume, argv[3]);
        std::size_t listed = folder ? ListFolder(&volume, folder, static_cast<std::uint32_t>(std::stoul(argv[4]))) : 0;
        std::printf("%zu\n", listed);
        status = listed > 0 ? 0 : 1;
    }
    JFSClose(&volume);
    return status;
}

void CompareCopies(const std::string& path, std::uint32_t inode, const std::vector<Range>& extents) {
    const std::string self = bench::Self();
    for (const bench::CopyOutput& output : bench::CopyOutputs("jfs-throughput-copy")) {
        double ours = bench::BestInto(3, output.path, {self, "--copy", path, std::to_string(inode), output.path});
        double dd = bench::BestDdInto(3, output.path, path, extents);
        std::printf("  into %s: JFSReadAll %.3f s, dd bs=128K of the extents %.3f s: ratio %.2f (aim 1.10 or less)\n",
                    output.what, ours, dd, bench::Ratio(ours, dd));
    }
    unlink("/dev/shm/jfs-throughput-copy");
}

void CompareListings(const std::string& path) {
    const std::string self = bench::Self();
    double ours = bench::Best(3, [&] { return bench::TimeCommand({self, "--list", path}); });
    double fsck = bench::Best(3, [&] { return bench::TimeCommand({"fsck.jfs", "-n", path}); });
    std::printf("listing: the whole tree in batches of 16 %.3f s, fsck.jfs -n %.3f s: ratio %.2f (aim 3.00 or less)\n",
                ours, fsck, bench::Ratio(ours, fsck));
}

void CompareFolderListings(const std::string& path, const char* folder) {
    const std::string self = bench::Self();
    auto inBatches = [&](const char* batch) {
        return bench::Best(3, [&] { return bench::TimeCommand({self, "--list-folder", path, folder, batch}); });
    };
    double small = inBatches("16");
    double large = inBatches("1024");
    std::printf("wide folder %s: in batches of 16 %.3f s, in batches of 1024 %.3f s: ratio %.2f (aim 1.50 or less)\n",
                folder, small, large, bench::Ratio(small, large));
}

void CompareNaloList(const std::string& path) {
    const std::string self = bench::Self();
    const std::string nalo = self.substr(0, self.find_last_of('/') + 1) + "nalo";
    if (access(nalo.c_str(), X_OK) != 0) {
        std::printf("nalo --list: skipped, %s is not built\n", nalo.c_str());
        return;
    }
    double ours = bench::Best(3, [&] { return bench::TimeCommand({nalo, "--list", path}); });
    double calls = bench::Best(3, [&] { return bench::TimeCommand({self, "--scan-calls", path}); });
    double fsck = bench::Best(3, [&] { return bench::TimeCommand({"fsck.jfs", "-n", path}); });
    std::printf("nalo --list %.3f s, fsck.jfs -n %.3f s: ratio %.2f (aim 2.00 or less)\n", ours, fsck,
                bench::Ratio(ours, fsck));
    std::printf("  the scan worker's library calls alone %.3f s: ratio %.2f to fsck.jfs -n\n", calls,
                bench::Ratio(calls, fsck));
}

// A name and folder the populate program gave a removed file.
bool NamedAsPopulated(VolumeContext* volume, const FileEntry& entry) {
    long number = -1, directory = -1;
    int end = 0;
    if (std::sscanf(entry.name, "file-%6ld.txt%n", &number, &end) != 1 || entry.name[end] != '\0') return false;
    char folder[1024];
    if (JFSQueryFolder(volume, entry.inode, 0, folder, sizeof folder) != 0) return false;
    end = 0;
    if (std::sscanf(folder, "/d%3ld%n", &directory, &end) != 1 || folder[end] != '\0') return false;
    if (number % 10 != 0 || directory != number / 1000) return false;
    // The populate program wrote "small file N" into file N.
    char text[64] = {};
    std::uint32_t length = sizeof text - 1;
    if (JFSRead(volume, entry.inode, 0, 0, text, &length) != 0) return false;
    return std::string(text, length) == "small file " + std::to_string(number) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && argv[1][0] == '-') return RunTask(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
        return 2;
    }
    VolumeContext volume {};
    if (std::uint32_t code = JFSOpen(argv[1], &volume)) {
        std::fprintf(stderr, "cannot open %s: %u\n", argv[1], code);
        return 1;
    }
    int image = open(argv[1], O_RDONLY);
    int sink = open("/dev/null", O_WRONLY);

    // Warm the cache once, then take the best of a few rounds of each side.
    constexpr int kRounds = 5;
    std::vector<Range> inodeExtents = InodeExtents(&volume);
    std::uint64_t extentBytes = 0;
    ReadRanges(image, inodeExtents, extentBytes);
    std::size_t found = 0;
    Scan(&volume, found, 3);
    double scanReference = 1e9, scan = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        scanReference = std::min(scanReference, ReadRanges(image, inodeExtents, extentBytes));
        scan = std::min(scan, Scan(&volume, found, 3));
    }

    double unnamed = 1e9, named = 1e9;
    std::size_t foundUnnamed = 0;
    for (int round = 0; round < kRounds; ++round) {
        unnamed = std::min(unnamed, Scan(&volume, foundUnnamed, 3));
        named = std::min(named, Scan(&volume, found, 2));
    }
    ScanResult names;
    Scan(&volume, found, 2, &names);
    std::size_t right = 0;
    for (const FileEntry& entry : names.named) right += NamedAsPopulated(&volume, entry) ? 1 : 0;

    std::uint32_t large = InodeOfRootEntry(&volume, "large.bin");
    std::vector<Range> fileExtents = FileExtents(&volume, large);
    std::uint64_t fileBytes = 0;
    ReadRanges(image, fileExtents, fileBytes);
    double copyReference = 1e9, copy = 1e9;
    std::uint64_t blocks = 0;
    std::uint32_t code = 0;
    for (int round = 0; round < kRounds; ++round) {
        copyReference = std::min(copyReference, ReadRanges(image, fileExtents, fileBytes));
        Clock::time_point start = Clock::now();
        code = JFSReadAll(&volume, 0, static_cast<std::uint32_t>(sink), large, 0, &blocks);
        copy = std::min(copy, Seconds(start));
    }

    std::printf("scan: %zu removed inodes found; %zu inode extents (%.1f MiB)\n", found, inodeExtents.size(),
                extentBytes / 1048576.0);
    std::printf("  JFSFind %.3f s, pread of the extents %.3f s: ratio %.2f (aim 3.00 or less)\n", scan,
                scanReference, scan / scanReference);
    std::printf("names: %zu of %zu removed inodes named (%.1f %%), %zu as populated, %zu otherwise\n",
                names.named.size(), found, found ? 100.0 * names.named.size() / found : 0.0, right,
                names.named.size() - right);
    std::printf("  JFSFind with the names pass %.3f s, without %.3f s (%zu found): ratio %.2f (aim 1.50 or less)\n",
                named, unnamed, foundUnnamed, named / unnamed);
    std::printf("copy: %.1f MiB in %zu extents, JFSReadAll code %u, %llu blocks\n", fileBytes / 1048576.0,
                fileExtents.size(), code, static_cast<unsigned long long>(blocks));
    std::printf("  JFSReadAll %.3f s, pread of the extents %.3f s: throughput ratio %.2f (aim 0.80 or more)\n", copy,
                copyReference, copyReference / copy);
    JFSClose(&volume);
    std::printf("copy in a fresh process, as a user runs it:\n");
    CompareCopies(argv[1], large, fileExtents);
    CompareListings(argv[1]);
    CompareFolderListings(argv[1], "/wide");
    CompareNaloList(argv[1]);
    close(image);
    close(sink);
    return 0;
}
