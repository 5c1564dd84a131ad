// Mounting a committed volume with nalofs for a test, and walking what it shows.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace mount_testing {

// Why mounts cannot be tested here, or "" when they can.
inline std::string WhyNoFuse() {
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse here: the mount tests need FUSE";
    if (access("/usr/bin/fusermount3", X_OK) != 0 && access("/bin/fusermount3", X_OK) != 0)
        return "no fusermount3 here (Debian package fuse3)";
    return "";
}

inline bool IsMountPoint(const std::string& path) {
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == path) return true;
    }
    return false;
}

inline std::string MakeFolder(const std::string& stem) {
    std::string pattern = "/tmp/" + stem + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// nalofs in the foreground over `image`, until the object ends (fusermount3 -u).
class Mount {
public:
    Mount(const std::string& program, const std::string& image, std::vector<std::string> extra = {})
        : point_(MakeFolder("nalofs-mount")) {
        std::vector<std::string> arguments{program, image, point_, "-f"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        log_ = point_ + ".log";
        pid_ = fork();
        if (pid_ == 0) {
            FILE* out = std::fopen(log_.c_str(), "w");
            if (out != nullptr) {
                dup2(fileno(out), 1);
                dup2(fileno(out), 2);
            }
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        // Generous: a sanitizer build on a loaded machine builds a damaged volume's tree slowly.
        for (int waited = 0; waited < 2400 && !IsMountPoint(point_) && alive(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Mount() {
        unmount();
        rmdir(point_.c_str());
        unlink(log_.c_str());
    }
    bool mounted() const { return IsMountPoint(point_); }
    bool alive() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
            return false;
        }
        return true;
    }
    // Unmounts as a user would and waits for nalofs to end; its exit status. The kernel
    // refuses an unmount while it still holds the mount busy (a read just answered on a
    // loaded machine): the user's second try comes after a moment.
    int unmount() {
        for (int tries = 0; tries < 50 && mounted(); ++tries) {
            if (std::system(("fusermount3 -u '" + point_ + "' 2>/dev/null").c_str()) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return waitForExit();
    }
    int terminate() {
        if (alive()) kill(pid_, SIGTERM);
        return waitForExit();
    }
    const std::string& point() const { return point_; }
    std::string log() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    int waitForExit() {
        for (int waited = 0; waited < 1200 && alive(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (alive()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            exited_ = true;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

    std::string point_;
    std::string log_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

struct WalkedFile {
    bool directory = false;
    struct stat status {};
};

// Every entry below `top` by its path relative to it ("a/b"); `errors` collects the
// errno of every listing, stat or read that failed, with its path.
inline void Walk(const std::string& top, const std::string& relative, std::map<std::string, WalkedFile>& found,
                 std::vector<std::pair<std::string, int>>& errors) {
    const std::string folder = relative.empty() ? top : top + "/" + relative;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) {
        errors.emplace_back(relative, errno);
        return;
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    if (errno != 0) errors.emplace_back(relative, errno);
    closedir(directory);
    for (const std::string& name : names) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        WalkedFile file;
        if (lstat((top + "/" + path).c_str(), &file.status) != 0) {
            errors.emplace_back(path, errno);
            continue;
        }
        file.directory = S_ISDIR(file.status.st_mode);
        found[path] = file;
        if (file.directory) Walk(top, path, found, errors);
    }
}

// The whole file, or false with errno set.
inline bool ReadAll(const std::string& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    std::uint8_t buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    std::fclose(in);
    errno = error;
    return !failed;
}

// What a walk met read whole: a link's target (never followed: on a damaged volume it may
// name anything), else the file's bytes; false with errno set.
inline bool ReadAll(const std::string& path, std::vector<std::uint8_t>& bytes, const WalkedFile& file) {
    if (!S_ISLNK(file.status.st_mode)) return ReadAll(path, bytes);
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length < 0) return false;
    bytes.assign(target, target + length);
    return true;
}

// Walks the mount whole and reads everything it holds: the listings and reads that
// failed, each with its errno.
inline std::vector<std::pair<std::string, int>> WalkAndReadAll(const std::string& top) {
    std::map<std::string, WalkedFile> found;
    std::vector<std::pair<std::string, int>> errors;
    Walk(top, "", found, errors);
    for (const auto& [path, file] : found) {
        std::vector<std::uint8_t> bytes;
        if (!file.directory && !ReadAll(top + "/" + path, bytes, file)) errors.emplace_back(path, errno);
    }
    return errors;
}

}  // namespace mount_testing
