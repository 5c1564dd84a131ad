#include "saved_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "codes.h"
#include "result_codes.h"

namespace nalo {
namespace {

constexpr std::size_t kLongestKeptExtension = 16;

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int OpenExclusive(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
}

}  // namespace

std::string SafeComponentName(std::string_view stored) {
    std::string name;
    name.reserve(stored.size());
    for (char c : stored) name += c == '/' || IsControl(static_cast<unsigned char>(c)) ? '_' : c;
    if (name.empty() || name == ".") return "_";
    if (name == "..") return "__";
    return platform::FitName(name);
}

std::string PartialName(std::string_view safeName) {
    constexpr std::string_view kMark = ".partial";
    std::string name(safeName);
    std::size_t dot = platform::ExtensionStart(name);
    std::string extension = name.size() - dot <= kLongestKeptExtension ? name.substr(dot) : std::string();
    std::string stem = name.substr(0, name.size() - extension.size());
    if (stem.size() + kMark.size() + extension.size() > kLongestName)
        stem = platform::FitName(stem, kLongestName - kMark.size() - extension.size());
    return stem + std::string(kMark) + extension;
}

std::string JoinRelative(const std::string& relative, const std::string& name) {
    return relative.empty() ? name : relative + "/" + name;
}

std::string LastComponent(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::uint32_t CreateChosenFile(const std::string& path, int& fd) {
    // The user agreed to replace the file: a new one takes its place under its name, so
    // an existing file is never written into (and a link there is never followed).
    fd = OpenExclusive(path);
    if (fd < 0 && errno == EEXIST) {
        struct stat status {};
        if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return ERROR_ACCESS_DENIED;
        if (unlink(path.c_str()) != 0) return platform::CodeFromErrno(errno);
        fd = OpenExclusive(path);
    }
    return fd >= 0 ? NO_ERROR : platform::CodeFromErrno(errno);
}

}  // namespace nalo
