#include "new_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "codes.h"
#include "result_codes.h"

namespace platform {
namespace {

// Variants tried before a folder is taken as unusable.
constexpr unsigned kMostVariants = 10000;

// Where the extension begins: the last dot that is not the first character.
std::size_t ExtensionStart(const std::string& name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name.size() : dot;
}

// Tries the variants of `name` in `folder` until `make` does not answer EEXIST.
template <typename Make>
std::uint32_t FirstFreeVariant(const std::string& folder, const std::string& name, std::string& path, Make make) {
    for (unsigned n = 0; n < kMostVariants; ++n) {
        path = JoinPath(folder, NameVariant(name, n));
        if (make(path)) return NO_ERROR;
        if (errno != EEXIST) return CodeFromErrno(errno);
    }
    return ERROR_ACCESS_DENIED;
}

}  // namespace

std::string NameVariant(const std::string& name, unsigned n) {
    if (n == 0) return name;
    std::size_t dot = ExtensionStart(name);
    return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::uint32_t CreateNewFile(const std::string& folder, const std::string& name, int& fd, std::string& path) {
    fd = -1;
    return FirstFreeVariant(folder, name, path, [&](const std::string& candidate) {
        fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        return fd >= 0;
    });
}

std::uint32_t CreateNewFolder(const std::string& folder, const std::string& name, std::string& path) {
    return FirstFreeVariant(folder, name, path,
                            [](const std::string& candidate) { return mkdir(candidate.c_str(), 0755) == 0; });
}

std::string MarkIncomplete(const std::string& path) {
    for (unsigned n = 0; n < kMostVariants; ++n) {
        std::string target = path + kIncompleteSuffix + (n == 0 ? std::string() : " (" + std::to_string(n) + ")");
        // link + unlink never replaces a file that is already there, as rename would.
        if (link(path.c_str(), target.c_str()) == 0) {
            unlink(path.c_str());
            return target;
        }
        if (errno != EEXIST) break;
    }
    return path;
}

}  // namespace platform
