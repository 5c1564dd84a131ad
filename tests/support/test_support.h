// Helpers shared by the tests: where the made volumes are, scratch files and
// environment overrides that undo themselves.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The small volumes made by tests/support/make_small_volumes.sh.
inline std::string SmallVolume(const std::string& name) {
    const char* directory = std::getenv("NALO_SMALL_VOLUMES");
    return std::string(directory ? directory : "small_volumes") + "/" + name;
}

// A whole file in one read; empty when it cannot be read.
inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (previous_) setenv(name_, previous_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/nalo-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// An image whose every 512-byte sector starts with its own sector number (64-bit).
inline void WriteNumberedSectors(const std::string& path, std::uint64_t sectors) {
    std::vector<unsigned char> image(sectors * 512, 0xA5);
    for (std::uint64_t s = 0; s < sectors; ++s)
        for (int i = 0; i < 8; ++i) image[s * 512 + i] = static_cast<unsigned char>(s >> (8 * i));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
}

inline std::uint64_t SectorNumberAt(const unsigned char* sector) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{sector[i]} << (8 * i);
    return value;
}

// The access mode a descriptor was opened with, from /proc/self/fdinfo.
inline int AccessModeOf(int fd) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string key;
    std::string value;
    while (info >> key >> value)
        if (key == "flags:") return static_cast<int>(std::stol(value, nullptr, 8)) & O_ACCMODE;
    return -1;
}

}  // namespace testing_support
