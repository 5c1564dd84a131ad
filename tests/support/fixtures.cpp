/*
 * Gives tests their disk images and the facts to check them against. ImagePath unpacks a
 * compressed image from the source directory into the build directory when the copy there is
 * missing or older, and returns its path. LoadManifest parses the JSON beside it once per process
 * into entries, and keeps the raw document for fields that have no member. Both throw when their
 * source file is missing, and both hold a lock, so threads may call them together.
 */
#include "fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace fixtures {
namespace fs = std::filesystem;

namespace {

std::string SourceDirectory() { return NALO_FIXTURE_SOURCE_DIR; }
std::string BuildDirectory() { return NALO_FIXTURE_BUILD_DIR; }

// xz -dc source > target, without a shell.
bool Decompress(const std::string& source, const std::string& target) {
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child leaves by _exit, which skips the exit handlers and stream buffers it inherited
        // from the test process.
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(127);
        execlp("xz", "xz", "-dc", source.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait before the child ends, so it is taken up again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads two digits at a time, so "0aff" gives 0x0A and 0xFF; an odd last digit is dropped.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Fields read with at() must be present or parsing throws; those read with value() fall back to a
// default.
Entry ParseEntry(const nlohmann::json& item) {
    Entry entry;
    entry.path = item.at("path").get<std::string>();
    entry.inode = item.at("inode").get<std::uint32_t>();
    entry.type = item.at("type").get<std::string>();
    entry.size = item.at("size").get<std::uint64_t>();
    if (!item.at("sha256").is_null()) entry.sha256 = item.at("sha256").get<std::string>();
    entry.mode = item.value("mode", "");
    entry.atime = item.value("atime", 0);
    entry.mtime = item.value("mtime", 0);
    entry.ctime = item.value("ctime", 0);
    entry.nlink = item.value("nlink", 0u);
    entry.deleted = item.at("deleted").get<bool>();
    // Held in a named variable because items() refers to the object it iterates and does not keep
    // it alive.
    const nlohmann::json xattrs = item.value("xattrs", nlohmann::json::object());
    for (const auto& [name, value] : xattrs.items())
        entry.xattrs[name] = FromHex(value.get<std::string>());
    if (item.contains("attributes"))
        entry.attributes = static_cast<std::uint32_t>(std::stoul(item["attributes"].get<std::string>(), nullptr, 16));
    entry.target = item.value("target", "");
    return entry;
}

std::string ParentOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string Entry::name() const { return path == "/" ? "" : path.substr(path.rfind('/') + 1); }

const Entry* Manifest::find(const std::string& path) const {
    for (const Entry& entry : entries)
        if (entry.path == path) return &entry;
    return nullptr;
}

// The pointers lead into entries, so they hold as long as the manifest lives and its entries are
// not changed.
std::vector<const Entry*> Manifest::children(const std::string& directory, bool withDeleted) const {
    std::vector<const Entry*> found;
    for (const Entry& entry : entries)
        if (entry.path != "/" && ParentOf(entry.path) == directory && (withDeleted || !entry.deleted))
            found.push_back(&entry);
    return found;
}

std::string ImagePath(const std::string& imageName) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const std::string source = SourceDirectory() + "/" + imageName + ".xz";
    const std::string target = BuildDirectory() + "/" + imageName;
    std::error_code error;
    if (!fs::exists(source, error)) throw std::runtime_error("no committed fixture " + source);
    if (fs::exists(target, error) && fs::last_write_time(target, error) >= fs::last_write_time(source, error))
        return target;
    fs::create_directories(BuildDirectory(), error);
    // Test processes run side by side: each unpacks to its own name, then renames.
    const std::string partial = target + ".part" + std::to_string(getpid());
    if (!Decompress(source, partial)) {
        fs::remove(partial, error);
        throw std::runtime_error("cannot decompress " + source);
    }
    // Renaming within one directory replaces the target in one step, so another process finds a
    // complete image under that name.
    fs::rename(partial, target);
    return target;
}

const Manifest& LoadManifest(const std::string& imageName) {
    static std::mutex lock;
    static std::map<std::string, Manifest> loaded;
    std::lock_guard<std::mutex> guard(lock);
    auto known = loaded.find(imageName);
    if (known != loaded.end()) return known->second;
    std::string stem = imageName.substr(0, imageName.rfind(".img"));
    std::ifstream file(SourceDirectory() + "/" + stem + ".json");
    if (!file) throw std::runtime_error("no manifest for " + imageName);
    Manifest manifest;
    manifest.raw = nlohmann::json::parse(file);
    for (const auto& item : manifest.raw.value("entries", nlohmann::json::array()))
        manifest.entries.push_back(ParseEntry(item));
    // Elements of a std::map stay where they are when others are added, so references handed out
    // earlier remain valid.
    return loaded.emplace(imageName, std::move(manifest)).first->second;
}

std::vector<std::string> CommittedImages() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(SourceDirectory(), error)) {
        std::string name = item.path().filename();
        // The suffix has 7 characters, so a file named just ".img.xz" is passed over. Dropping the
        // last 3 leaves the name ImagePath expects.
        if (name.size() > 7 && name.ends_with(".img.xz")) names.push_back(name.substr(0, name.size() - 3));
    }
    // Directory iteration has no set order; sorting gives the same list on each run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace fixtures
