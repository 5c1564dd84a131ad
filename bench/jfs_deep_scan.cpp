// The JFS deep scan (JFSFind with all = 2) on the benchmark volume, as ratios against
// reads of the same free space in the same run: `dd bs=1M` of each free extent of the
// block map, one process per extent, and pread of the free extents in 1 MiB reads in
// this process, the tighter bound. The deep scan lists what the plain scan lists (all =
// 0: the names pass, every inode of the map) besides what it finds in free space, so its
// own share is its time less the plain scan's: that share against the pread of the free
// extents is the figure to hold (aim 1.30 or less).
// Usage: jfs_deep_scan IMAGE   (make IMAGE with tests/fixtures/jfs/generate.py bench)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "block_map.h"
#include "fresh_process.h"
#include "layout.h"
#include "tessel.h"
#include "volume_access.h"

namespace {

using bench::Clock;
using bench::Seconds;
using Range = bench::ByteRange;

std::vector<Range> FreeExtents(VolumeContext* volume) {
    std::vector<Range> ranges;
    std::vector<std::uint8_t> mapInode(jfs::kInodeSize);
    if (jfs::ReadAligned(volume, jfs::kBlockMapInodeAt, jfs::kInodeSize, mapInode.data()) != 0) return ranges;
    const int l2 = volume->l2BlockSize;
    jfs::BlockMap map(mapInode.data(), l2, volume->volumeSize >> (l2 - 9), [volume](std::uint64_t block, std::uint8_t* page) {
        return jfs::ReadAligned(volume, block << volume->l2BlockSize, jfs::kPageSize, page);
    });
    map.forEachFreeRun([&](std::uint64_t first, std::uint64_t count) {
        ranges.push_back({first << l2, count << l2});
        return false;
    });
    return ranges;
}

double DdRanges(const std::string& image, const std::vector<Range>& ranges) {
    double total = 0;
    for (const Range& range : ranges) {
        double took = bench::TimeCommand({"dd", "if=" + image, "of=/dev/null", "bs=1M", "iflag=skip_bytes,count_bytes",
                                          "status=none", "skip=" + std::to_string(range.offset),
                                          "count=" + std::to_string(range.length)});
        if (took < 0) return -1;
        total += took;
    }
    return total;
}

double DeepScan(VolumeContext* volume, std::uint32_t all, std::size_t& found) {
    std::vector<FileEntry> batch(16);
    found = 0;
    Clock::time_point start = Clock::now();
    for (std::uint32_t next = 2;;) {
        std::uint32_t count = 16;
        if (JFSFind(volume, batch.data(), next, 0, &count, all) != 0 || count == 0) break;
        found += count;
        if (count < 16) break;
        next = batch[count - 1].inode + 1;
    }
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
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
    const std::vector<Range> extents = FreeExtents(&volume);
    std::uint64_t bytes = 0;
    ReadRanges(image, extents, bytes);  // warms the cache
    constexpr int kRounds = 3;
    double pread = 1e9, deep = 1e9, plainScan = 1e9;
    std::size_t found = 0, plain = 0;
    for (int round = 0; round < kRounds; ++round) {
        pread = std::min(pread, ReadRanges(image, extents, bytes));
        deep = std::min(deep, DeepScan(&volume, 2, found));
        plainScan = std::min(plainScan, DeepScan(&volume, 0, plain));
    }
    const double dd = bench::Best(1, [&] { return DdRanges(argv[1], extents); });
    std::printf("deep scan: %zu inodes listed (the plain scan %zu); %zu free extents (%.1f MiB)\n", found, plain,
                extents.size(), bytes / 1048576.0);
    std::printf("  JFSFind all = 2 %.3f s, all = 0 %.3f s; dd bs=1M of the free extents %.3f s: ratio %.2f\n", deep,
                plainScan, dd, bench::Ratio(deep, dd));
    std::printf("  pread of the free extents in 1 MiB reads %.3f s: whole deep scan %.2f, its share beyond the plain "
                "scan %.2f (aim 1.30 or less)\n",
                pread, bench::Ratio(deep, pread), bench::Ratio(deep - plainScan, pread));
    JFSClose(&volume);
    close(image);
    return 0;
}
