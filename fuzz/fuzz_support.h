// What the fuzz targets share: a real volume held in memory whose metadata the fuzzer's
// bytes patch (and which is restored after each input), and a bounded output file.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "volume_records.h"

// The harness's own work per input (placing patches, restoring them, serving reads) is
// not what is fuzzed: left out of the coverage, it neither costs a traced comparison per
// patched byte nor gives the fuzzer features of its own that say nothing of the reader.
#define NALO_FUZZ_HARNESS __attribute__((no_sanitize("coverage")))

namespace fuzzing {

// The image the target works on: NALO_FUZZ_IMAGE, else the build's unpacked fixture.
inline std::vector<std::uint8_t> LoadImage(const char* fallback) {
    const char* path = std::getenv("NALO_FUZZ_IMAGE");
    std::ifstream in(path ? path : fallback, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
    in.seekg(0);
    if (bytes.empty() || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        std::fprintf(stderr, "fuzz target: no image at %s\n", path ? path : fallback);
        std::abort();
    }
    return bytes;
}

struct Window {
    std::uint64_t offset;
    std::uint64_t length;
};

// The volume in memory, a set of metadata windows, and the patches of one input.
class PatchedVolume {
public:
    explicit PatchedVolume(std::vector<std::uint8_t> image) : image_(std::move(image)), pristine_(image_) {
        std::memset(&volume_, 0, sizeof volume_);
        current() = this;
    }
    void addWindow(std::uint64_t offset, std::uint64_t length) {
        if (offset >= image_.size()) return;
        length = std::min<std::uint64_t>(length, image_.size() - offset);
        windows_.push_back({offset, length});
        windowStarts_.push_back(windowBytes_);
        windowBytes_ += length;
    }
    std::uint64_t windowBytes() const { return windowBytes_; }
    // Changes the volume itself, for every input from now on.
    void setPristine(std::uint64_t at, std::uint8_t value) {
        if (at < image_.size()) image_[at] = pristine_[at] = value;
    }
    // Puts back the pristine bytes of a range this input may have patched.
    void unpatch(std::uint64_t at, std::uint64_t length) {
        for (std::uint64_t i = at; i < at + length && i < image_.size(); ++i) image_[i] = pristine_[i];
    }
    // Reads of the `length` bytes at `at` give those at `from`, patches and all, until
    // the next call (a length of 0 ends it): one part of the volume seen in another's place.
    void showElsewhere(std::uint64_t at, std::uint64_t from, std::uint64_t length) {
        if (from > image_.size() || length > image_.size() - from) length = 0;
        elsewhere_ = {at, from, length};
    }
    const std::vector<std::uint8_t>& image() const { return image_; }
    // The positions the last apply changed: put back from the input before, patched now.
    template <class Visit>
    void forEachChanged(Visit visit) const {
        for (std::uint64_t at : restored_) visit(at, image_[at]);
        for (std::uint64_t at : touched_) visit(at, image_[at]);
    }

    // Input: patches of (24-bit position among the windows, length, bytes).
    NALO_FUZZ_HARNESS void apply(const std::uint8_t* data, std::size_t size) {
        restore();
        std::size_t at = 0;
        while (windowBytes_ > 0 && at + 4 <= size) {
            std::uint64_t position = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % windowBytes_;
            std::size_t length = data[at + 3];
            at += 4;
            for (std::size_t i = 0; i < length && at < size; ++i, ++at) put(position + i, data[at]);
        }
    }

    NALO_FUZZ_HARNESS VolumeContext* fresh() {
        std::memset(&volume_, 0, sizeof volume_);
        std::memset(&binding_, 0, sizeof binding_);
        volume_.binding = &binding_;
        volume_.readSectors = Read;
        return &volume_;
    }

private:
    // The window holding `position` of their concatenation, by binary search: an input
    // patches up to thousands of bytes, a target has up to hundreds of windows.
    NALO_FUZZ_HARNESS void put(std::uint64_t position, std::uint8_t value) {
        if (position >= windowBytes_) return;
        auto next = std::upper_bound(windowStarts_.begin(), windowStarts_.end(), position);
        std::size_t index = static_cast<std::size_t>(next - windowStarts_.begin()) - 1;
        std::uint64_t at = windows_[index].offset + (position - windowStarts_[index]);
        image_[at] = value;
        touched_.push_back(at);
    }
    NALO_FUZZ_HARNESS void restore() {
        for (std::uint64_t at : touched_) image_[at] = pristine_[at];
        restored_.swap(touched_);
        touched_.clear();
    }
    static PatchedVolume*& current() {
        static PatchedVolume* volume = nullptr;
        return volume;
    }
    NALO_FUZZ_HARNESS static std::uint32_t Read(VolumeContext*, std::uint64_t offset, std::uint32_t length, void* buffer,
                                                std::uint32_t) {
        PatchedVolume* self = current();
        if (offset % 512 != 0 || length % 512 != 0) return 87;
        if (offset > self->image_.size() || length > self->image_.size() - offset) return 87;
        std::memcpy(buffer, self->image_.data() + offset, length);
        const Elsewhere& shown = self->elsewhere_;
        const std::uint64_t low = std::max(offset, shown.at);
        const std::uint64_t high = std::min(offset + length, shown.at + shown.length);
        if (low < high)
            std::memcpy(static_cast<std::uint8_t*>(buffer) + (low - offset), self->image_.data() + shown.from + (low - shown.at),
                        high - low);
        return 0;
    }

    std::vector<std::uint8_t> image_;
    std::vector<std::uint8_t> pristine_;
    std::vector<Window> windows_;
    std::vector<std::uint64_t> windowStarts_;  // of each window in the concatenation
    std::uint64_t windowBytes_ = 0;
    std::vector<std::uint64_t> touched_;
    std::vector<std::uint64_t> restored_;
    struct Elsewhere {
        std::uint64_t at = 0;
        std::uint64_t from = 0;
        std::uint64_t length = 0;
    } elsewhere_;
    VolumeContext volume_;
    ReaderBinding binding_;
};

// An output file that refuses to grow past 1 MiB, so a copy of a damaged file with a
// huge size ends with a write error instead of running on.
inline int BoundedOutput() {
    int fd = memfd_create("fuzz-output", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 1 << 20) != 0 || fcntl(fd, F_ADD_SEALS, F_SEAL_GROW) != 0) std::abort();
    return fd;
}

inline void Rewind(int fd) { lseek(fd, 0, SEEK_SET); }

// A folder of this process for the rescue program's output, emptied for each run: the
// program never replaces a file, so what earlier runs left would make every later one
// look for a free name among them.
inline const std::string& FreshOutputFolder() {
    static const std::string folder = "/tmp/nalo-fuzz/" + std::to_string(getpid());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        std::filesystem::remove_all(entry.path(), error);
    return folder;
}

// One of a set of real samples (the attribute lists or icons of a volume) changed by an
// input: a byte choosing the sample, a 16-bit new length (0 keeps it; longer pads with
// zeros), then patches as for a volume. With no samples the input is the sample itself.
inline std::vector<std::uint8_t> PatchedSample(const std::vector<std::vector<std::uint8_t>>& samples,
                                               const std::uint8_t* data, std::size_t size) {
    if (samples.empty() || size < 3) return std::vector<std::uint8_t>(data, data + size);
    std::vector<std::uint8_t> sample = samples[data[0] % samples.size()];
    if (std::size_t length = data[1] | data[2] << 8) sample.resize(length);
    data += 3;
    size -= 3;
    for (std::size_t at = 0; !sample.empty() && at + 4 <= size;) {
        std::size_t position = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % sample.size();
        std::size_t length = data[at + 3];
        at += 4;
        for (std::size_t i = 0; i < length && at < size; ++i, ++at) sample[(position + i) % sample.size()] = data[at];
    }
    return sample;
}

}  // namespace fuzzing
