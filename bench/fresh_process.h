// What both benchmark programs share: timing whole commands as a user runs them, each in
// a fresh process, so that what a process meets on its first call (where its first large
// buffers land, a cold heap) is in the figures, peers and our own side alike.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tessel.h"

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Runs a command with its output into `output` (/dev/null unless told) and its messages
// thrown away; the time it took, or -1 when it could not run or failed.
inline double TimeCommand(std::vector<std::string> arguments, const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    Clock::time_point start = Clock::now();
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Seconds(start) : -1;
}

// The best of `rounds` runs of `once` after one that warms the cache; -1 if any failed.
template <typename Run>
double Best(int rounds, Run once) {
    if (once() < 0) return -1;
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        double took = once();
        if (took < 0) return -1;
        best = std::min(best, took);
    }
    return best;
}

// An empty output file for a copy, as a user's destination starts.
inline void Truncate(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) close(fd);
}

// This program again, in a fresh process, for one task.
inline std::string Self() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// `dd bs=128K` of byte ranges of an image, one process per range, appended to `output`.
struct ByteRange {
    std::uint64_t offset;
    std::uint64_t length;
};
inline double TimeDd(const std::string& image, const std::vector<ByteRange>& ranges, const std::string& output) {
    double total = 0;
    for (const ByteRange& range : ranges) {
        double took = TimeCommand({"dd", "if=" + image, "of=" + output, "bs=128K", "iflag=skip_bytes,count_bytes",
                                   "oflag=append", "conv=notrunc", "status=none", "skip=" + std::to_string(range.offset),
                                   "count=" + std::to_string(range.length)});
        if (took < 0) return -1;
        total += took;
    }
    return total;
}

// The copy a fresh process makes: JFSReadAll of one file into `output`, made anew.
inline int CopyTask(VolumeContext* volume, std::uint32_t file, const char* output) {
    int fd = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 1;
    std::uint64_t blocks = 0;
    std::uint32_t code = JFSReadAll(volume, 0, static_cast<std::uint32_t>(fd), file, 0, &blocks);
    close(fd);
    return code == 0 ? 0 : 1;
}

// Where the copies go: a file on tmpfs (written for real, no disk behind it) and /dev/null.
struct CopyOutput {
    const char* what;
    std::string path;
};
inline std::vector<CopyOutput> CopyOutputs(const std::string& fileName) {
    return {{"a file on tmpfs", "/dev/shm/" + fileName}, {"/dev/null", "/dev/null"}};
}

// The best time of a command that writes into `output` (its standard output goes there
// too), emptied before each run.
inline double BestInto(int rounds, const std::string& output, const std::vector<std::string>& command) {
    return Best(rounds, [&] {
        Truncate(output);
        return TimeCommand(command, output);
    });
}
inline double BestDdInto(int rounds, const std::string& output, const std::string& image,
                         const std::vector<ByteRange>& ranges) {
    return Best(rounds, [&] {
        Truncate(output);
        return TimeDd(image, ranges, output);
    });
}

// Reads the ranges of `fd` in 1 MiB steps, as a plain reader would: the time it took, and
// in `bytes` how much was read (less when a read failed).
inline double ReadRanges(int fd, const std::vector<ByteRange>& ranges, std::uint64_t& bytes) {
    std::vector<std::uint8_t> buffer(1 << 20);
    bytes = 0;
    Clock::time_point start = Clock::now();
    for (const ByteRange& range : ranges) {
        for (std::uint64_t done = 0; done < range.length;) {
            std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), range.length - done));
            ssize_t got = pread(fd, buffer.data(), step, static_cast<off_t>(range.offset + done));
            if (got <= 0) return Seconds(start);
            done += static_cast<std::uint64_t>(got);
            bytes += static_cast<std::uint64_t>(got);
        }
    }
    return Seconds(start);
}

inline double Ratio(double ours, double theirs) { return ours > 0 && theirs > 0 ? ours / theirs : -1.0; }

}  // namespace bench
