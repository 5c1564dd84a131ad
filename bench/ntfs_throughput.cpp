// NTFS reader throughput on a large volume ntfs-3g wrote, side by side in one run with
// The Sleuth Kit and with plain reads of the same bytes:
//   listing: recursive JFSReadDir from the root vs `fls -r`;
//   deleted-file scan: JFSFind with all = 0 over the whole MFT vs `fls -rd`, and vs
//     `icat` of the MFT itself (its bytes and nothing else: the floor of any such scan);
//   copy: JFSReadAll of the large file vs `icat` vs pread of its runs in order; then in
//         a fresh process, into a file on tmpfs and into /dev/null, vs `dd bs=128K` of
//         its runs, `icat` and `ntfscat` into the same;
//   wide directories: one directory of 10k, 50k and 100k entries listed in batches of
//         16 (as the application lists), in a fresh process, vs `ntfsls -l`, and the
//         time per entry at each size.
// Usage: ntfs_throughput IMAGE   (make IMAGE with tests/fixtures/ntfs/generate.py --bench)
// The fresh processes are this program again: ntfs_throughput --copy IMAGE RECORD OUTPUT,
// ntfs_throughput --list IMAGE RECORD.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "attribute_io.h"
#include "diagnostics.h"
#include "fresh_process.h"
#include "index.h"
#include "run_list.h"
#include "state.h"
#include "tessel.h"
#include "volume.h"

namespace {

using bench::Clock;
using bench::Seconds;
using bench::Ratio;
using bench::TimeCommand;
constexpr int kRounds = 3;

std::size_t ListTree(VolumeContext* volume, std::uint32_t directory, std::set<std::uint32_t>& seen) {
    std::vector<FileEntry> batch(16);
    std::size_t listed = 0;
    for (std::uint32_t start = 0;; start += 16) {
        std::uint32_t count = 16;
        JFSReadDir(volume, batch.data(), directory, 0, &count, start, 1);
        for (std::uint32_t i = 0; i < count; ++i) {
            ++listed;
            if ((batch[i].attributes & FILE_ATTR_DIRECTORY) && seen.insert(batch[i].inode).second)
                listed += ListTree(volume, batch[i].inode, seen);
        }
        if (count < 16) return listed;
    }
}

// The application's scan: batches of 16 from record 2 until a short batch.
std::size_t ScanDeleted(VolumeContext* volume) {
    std::vector<FileEntry> batch(16);
    std::size_t found = 0;
    for (std::uint32_t start = 2;;) {
        std::uint32_t count = 16;
        if (JFSFind(volume, batch.data(), start, 0, &count, 0) != 0) return found;
        found += count;
        if (count < 16) return found;
        start = batch[count - 1].inode + 1;
    }
}

std::uint32_t RecordOfRootEntry(VolumeContext* volume, const char* name) {
    std::vector<FileEntry> entries(64);
    std::uint32_t count = 64;
    JFSReadDir(volume, entries.data(), 2, 0, &count, 0, 1);
    for (std::uint32_t i = 0; i < count; ++i)
        if (std::strcmp(entries[i].name, name) == 0) return entries[i].inode;
    return 0;
}

double ReadRunsOf(VolumeContext* volume, int image, std::uint32_t record, std::uint64_t& bytes) {
    std::vector<std::uint8_t> buffer(ntfs::StateOf(volume).bufferSize);
    bytes = 0;
    if (ntfs::ReadFileRecord(volume, record, buffer.data()) != 0) return -1;
    auto data = ntfs::FindAttribute(volume, buffer.data(), ntfs::kAttributeData, std::nullopt, 0);
    if (!data) return -1;
    ntfs::RunList runs = ntfs::DecodeRunList(*data);
    std::vector<std::uint8_t> chunk(1 << 20);
    Clock::time_point start = Clock::now();
    for (const ntfs::Run& run : runs.runs) {
        if (run.sparse) continue;
        std::uint64_t offset = run.lcn * volume->blockSize, length = run.length * volume->blockSize;
        for (std::uint64_t done = 0; done < length;) {
            ssize_t got = pread(image, chunk.data(), std::min<std::uint64_t>(chunk.size(), length - done),
                                static_cast<off_t>(offset + done));
            if (got <= 0) break;
            done += static_cast<std::uint64_t>(got);
            bytes += static_cast<std::uint64_t>(got);
        }
    }
    return Seconds(start);
}

std::vector<bench::ByteRange> RunsOf(VolumeContext* volume, std::uint32_t record) {
    std::vector<bench::ByteRange> ranges;
    std::vector<std::uint8_t> buffer(ntfs::StateOf(volume).bufferSize);
    if (ntfs::ReadFileRecord(volume, record, buffer.data()) != 0) return ranges;
    auto data = ntfs::FindAttribute(volume, buffer.data(), ntfs::kAttributeData, std::nullopt, 0);
    if (!data) return ranges;
    for (const ntfs::Run& run : ntfs::DecodeRunList(*data).runs)
        if (!run.sparse) ranges.push_back({run.lcn * volume->blockSize, run.length * volume->blockSize});
    return ranges;
}

// All of one directory in batches of 16; how many entries.
std::size_t ListDirectory(VolumeContext* volume, std::uint32_t directory) {
    std::vector<FileEntry> batch(16);
    std::size_t listed = 0;
    for (std::uint32_t start = 0;; start += 16) {
        std::uint32_t count = 16;
        if (JFSReadDir(volume, batch.data(), directory, 0, &count, start, 1) != 0) return listed;
        listed += count;
        if (count < 16) return listed;
    }
}

// One task of a fresh process: exit status 0 when it went through.
int RunTask(int argc, char** argv) {
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    VolumeContext volume {};
    if (argc < 4 || JFSOpen(argv[2], &volume) != 0) return 1;
    const std::uint32_t record = static_cast<std::uint32_t>(std::stoul(argv[3]));
    int status = 1;
    if (std::strcmp(argv[1], "--copy") == 0 && argc == 5) {
        status = bench::CopyTask(&volume, record, argv[4]);
    } else if (std::strcmp(argv[1], "--list") == 0) {
        std::printf("%zu\n", ListDirectory(&volume, record));
        status = 0;
    }
    JFSClose(&volume);
    return status;
}

void CompareCopies(const std::string& path, std::uint32_t record, const std::vector<bench::ByteRange>& runs) {
    const std::string self = bench::Self();
    for (const bench::CopyOutput& output : bench::CopyOutputs("ntfs-throughput-copy")) {
        double ours = bench::BestInto(kRounds, output.path, {self, "--copy", path, std::to_string(record), output.path});
        double dd = bench::BestDdInto(kRounds, output.path, path, runs);
        double icat = bench::BestInto(kRounds, output.path, {"icat", path, std::to_string(record)});
        double ntfscat = bench::BestInto(kRounds, output.path, {"ntfscat", path, "/large.bin"});
        std::printf("  into %s: JFSReadAll %.3f s, dd bs=128K of the runs %.3f s, icat %.3f s, ntfscat %.3f s\n",
                    output.what, ours, dd, icat, ntfscat);
        std::printf("    ratio to dd %.2f (aim 1.10 or less), to icat %.2f, to ntfscat %.2f (aim under 1.00)\n",
                    Ratio(ours, dd), Ratio(ours, icat), Ratio(ours, ntfscat));
    }
    unlink("/dev/shm/ntfs-throughput-copy");
}

void CompareWideListings(VolumeContext* volume, const std::string& path) {
    const std::string self = bench::Self();
    const char* names[] = {"wide-10000", "wide-50000", "wide-100000"};
    const double sizes[] = {10000, 50000, 100000};
    double perEntry[3] = {};
    std::printf("wide directories in batches of 16, in a fresh process:\n");
    for (int i = 0; i < 3; ++i) {
        std::uint32_t record = RecordOfRootEntry(volume, names[i]);
        if (record == 0) {
            std::printf("  /%s missing: make the volume again\n", names[i]);
            return;
        }
        double ours = bench::Best(kRounds, [&] { return TimeCommand({self, "--list", path, std::to_string(record)}); });
        double ntfsls = bench::Best(kRounds, [&] {
            return TimeCommand({"ntfsls", "-l", "-p", std::string("/") + names[i], path});
        });
        perEntry[i] = ours / sizes[i];
        std::printf("  /%s: JFSReadDir %.3f s (%.1f us per entry), ntfsls -l %.3f s: ratio %.2f (aim 1.00 or less)\n",
                    names[i], ours, perEntry[i] * 1e6, ntfsls, Ratio(ours, ntfsls));
    }
    double low = std::min({perEntry[0], perEntry[1], perEntry[2]});
    double high = std::max({perEntry[0], perEntry[1], perEntry[2]});
    std::printf("  time per entry, highest over lowest: %.2f (aim 1.50 or less)\n", low > 0 ? high / low : -1.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && argv[1][0] == '-') return RunTask(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
        return 2;
    }
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    platform::SetDiagnosticSink(platform::kDiscardDiagnostics);  // this program's own copy of the reader
    VolumeContext volume {};
    if (std::uint32_t code = JFSOpen(argv[1], &volume)) {
        std::fprintf(stderr, "cannot open %s: %u\n", argv[1], code);
        return 1;
    }
    int image = open(argv[1], O_RDONLY);
    int sink = open("/dev/null", O_WRONLY);
    std::string path = argv[1];

    double listing = 1e9, fls = 1e9;
    std::size_t listed = 0;
    for (int round = 0; round <= kRounds; ++round) {  // the first round warms the cache
        std::set<std::uint32_t> seen{5};
        Clock::time_point start = Clock::now();
        listed = ListTree(&volume, 2, seen);
        double ours = Seconds(start);
        double theirs = TimeCommand({"fls", "-r", path});
        if (round > 0) {
            listing = std::min(listing, ours);
            fls = std::min(fls, theirs);
        }
    }

    double scan = 1e9, flsDeleted = 1e9, mftCopy = 1e9;
    std::size_t deleted = 0;
    for (int round = 0; round <= kRounds; ++round) {
        Clock::time_point start = Clock::now();
        deleted = ScanDeleted(&volume);
        double ours = Seconds(start);
        double theirs = TimeCommand({"fls", "-r", "-d", path});
        double mftBytes = TimeCommand({"icat", path, "0"});
        if (round > 0) {
            scan = std::min(scan, ours);
            flsDeleted = std::min(flsDeleted, theirs);
            mftCopy = std::min(mftCopy, mftBytes);
        }
    }

    std::uint32_t large = RecordOfRootEntry(&volume, "large.bin");
    double copy = 1e9, icat = 1e9, plain = 1e9;
    std::uint64_t bytes = 0, clusters = 0;
    std::uint32_t code = 0;
    for (int round = 0; round <= kRounds; ++round) {
        double reference = ReadRunsOf(&volume, image, large, bytes);
        Clock::time_point start = Clock::now();
        code = JFSReadAll(&volume, 0, static_cast<std::uint32_t>(sink), large, 0, &clusters);
        double ours = Seconds(start);
        double theirs = TimeCommand({"icat", path, std::to_string(large)});
        if (round > 0) {
            plain = std::min(plain, reference);
            copy = std::min(copy, ours);
            icat = std::min(icat, theirs);
        }
    }
    std::printf("listing: %zu entries; JFSReadDir %.3f s, fls -r %.3f s: ratio %.2f (aim 1.00 or less)\n", listed,
                listing, fls, fls > 0 ? listing / fls : -1.0);
    std::printf("deleted-file scan: %zu files; JFSFind %.3f s, fls -rd %.3f s: ratio %.2f (aim 1.00 or less)\n",
                deleted, scan, flsDeleted, flsDeleted > 0 ? scan / flsDeleted : -1.0);
    std::printf("  vs icat of the MFT's own bytes %.3f s: ratio %.2f\n", mftCopy, mftCopy > 0 ? scan / mftCopy : -1.0);
    std::printf("copy: %.1f MiB, JFSReadAll code %u; JFSReadAll %.3f s, icat %.3f s, pread of its runs %.3f s\n",
                bytes / 1048576.0, code, copy, icat, plain);
    std::printf("  vs icat: throughput ratio %.2f (aim 1.00 or more); vs plain reads: %.2f (aim 0.80 or more)\n",
                icat / copy, plain / copy);
    std::printf("copy in a fresh process, as a user runs it:\n");
    CompareCopies(path, large, RunsOf(&volume, large));
    CompareWideListings(&volume, path);
    JFSClose(&volume);
    close(image);
    close(sink);
    return 0;
}
