// salvonix throughput: the whole-tree restore of the benchmark volume and its undelete
// (/U=*), each into an empty folder, against `cp -a` of what that run wrote (the same
// files, read from the page cache, written to the same disk). The volume image is warm
// in the page cache for all. Aims: restore <= 1.0, undelete <= 1.5. With strace at
// hand, the calls each run makes to read the volume and to write and size its files.
// Usage: rescue_throughput SALVONIX IMAGE   (the benchmark volume of bench/run.sh)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fresh_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 3;

struct Task {
    const char* what;
    std::vector<std::string> options;  // after the source
    double aim;
};

// An empty folder at `path`, whatever was there before.
void MakeEmpty(const std::string& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
    fs::create_directories(path, ignored);
}

std::vector<std::string> Command(const std::string& salvonix, const std::string& image, const Task& task,
                                 const std::string& output) {
    std::vector<std::string> command{salvonix, image};
    command.insert(command.end(), task.options.begin(), task.options.end());
    command.push_back("/O=" + output);
    return command;
}

// The counts strace -c gives for the calls that matter here, as one line.
std::string CallCounts(std::vector<std::string> command, const std::string& output, const std::string& summary) {
    MakeEmpty(output);
    command.insert(command.begin(), {"strace", "-c", "-o", summary});
    if (bench::TimeCommand(command) < 0) return "strace did not run";
    std::ifstream table(summary);
    std::string counts;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.size() < 5) continue;
        const std::string& call = words.back();
        if (call == "pread64" || call == "pwrite64" || call == "ftruncate" || call == "read" || call == "write")
            counts += " " + call + " " + words[3];
    }
    unlink(summary.c_str());
    return counts.empty() ? " none of them" : counts;
}

bool Measure(const std::string& salvonix, const std::string& image, const Task& task, const std::string& work) {
    const std::string output = work + "/salvonix", copy = work + "/cp";
    double ours = bench::Best(kRounds, [&] {
        MakeEmpty(output);
        return bench::TimeCommand(Command(salvonix, image, task, output));
    });
    double reference = bench::Best(kRounds, [&] {
        std::error_code ignored;
        fs::remove_all(copy, ignored);
        return bench::TimeCommand({"cp", "-a", output, copy});
    });
    const double ratio = reference > 0 ? ours / reference : 0.0;
    std::printf("%s: salvonix %s %.3f s, cp -a of its output %.3f s: ratio %.2f (aim <= %.1f)\n", image.c_str(),
                task.what, ours, reference, ratio, task.aim);
    std::string counts = "strace not found";
    if (bench::TimeCommand({"strace", "-V"}) >= 0)
        counts = CallCounts(Command(salvonix, image, task, output), output, work + "/calls");
    std::printf("  calls of one %s:%s\n", task.what, counts.c_str());
    return ours > 0 && reference > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: rescue_throughput SALVONIX IMAGE\n");
        return 2;
    }
    char work[] = "/tmp/rescue-throughput-XXXXXX";
    if (mkdtemp(work) == nullptr) return 1;
    const Task tasks[] = {{"whole-tree restore", {}, 1.0}, {"undelete (/U=*)", {"/U=*"}, 1.5}};
    int result = 0;
    for (const Task& task : tasks) result |= Measure(argv[1], argv[2], task, work) ? 0 : 1;
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return result;
}
