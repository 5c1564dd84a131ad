// A volume held in memory, for tests of a reader's internals and of the rescue
// program's access layer: reads come from a byte vector that a test may patch first,
// and a test may make the read that covers a chosen offset fail or come up short.
// Each volume answers for itself, so several may be open at once.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_file.h"
#include "test_support.h"
#include "volume_records.h"

namespace testing_support {

class MemoryVolume {
public:
    explicit MemoryVolume(std::vector<std::uint8_t> bytes)
            : bytes_(std::move(bytes)),
              context_(std::make_unique<Context>()),
              binding_(std::make_unique<ReaderBinding>()) {
        std::memset(&context_->volume, 0, sizeof context_->volume);
        std::memset(binding_.get(), 0, sizeof *binding_);
        context_->volume.binding = binding_.get();
        context_->volume.readSectors = Read;
        context_->owner = this;
    }
    static MemoryVolume FromFile(const std::string& path) { return MemoryVolume(ReadFileBytes(path)); }
    MemoryVolume(MemoryVolume&& other) noexcept
            : bytes_(std::move(other.bytes_)),
              faults_(std::move(other.faults_)),
              context_(std::move(other.context_)),
              binding_(std::move(other.binding_)),
              reads_(other.reads_) {
        context_->owner = this;
    }
    MemoryVolume& operator=(MemoryVolume&&) = delete;

    VolumeContext* context() { return &context_->volume; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::uint64_t reads() const { return reads_; }
    // Every later read that covers this byte, and no other, fails as a bad sector does
    // (23); UINT64_MAX fails none.
    void failReadsOf(std::uint64_t offset) {
        clearFaults();
        if (offset != UINT64_MAX) failAt(offset);
    }

    // The read whose range covers `offset` fails with `code`.
    void failAt(std::uint64_t offset, std::uint32_t code = 23) { faults_.push_back({offset, code}); }
    // The read whose range covers `offset` delivers only the bytes before it.
    void shortenAt(std::uint64_t offset) { faults_.push_back({offset, 0}); }
    void clearFaults() { faults_.clear(); }

    // A read by byte offset, as a device file gives it: what lies before the end (or a
    // short read's offset) is delivered, a failed read delivers nothing.
    platform::ReadResult readAt(std::uint64_t offset, void* buffer, std::size_t length) {
        ++reads_;
        platform::ReadResult result;
        std::uint64_t end = offset > bytes_.size() ? offset : bytes_.size();
        for (const Fault& fault : faults_) {
            if (fault.offset < offset || fault.offset - offset >= length) continue;
            if (fault.code != 0) {
                result.code = fault.code;
                return result;
            }
            if (fault.offset < end) end = fault.offset;
        }
        std::uint64_t available = end > offset ? end - offset : 0;
        result.bytes = static_cast<std::size_t>(available < length ? available : length);
        result.endOfFile = result.bytes < length;
        if (result.bytes != 0) std::memcpy(buffer, bytes_.data() + offset, result.bytes);
        return result;
    }

    template <typename T>
    void put(std::uint64_t at, T value) {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes_.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
    template <typename T>
    T get(std::uint64_t at) const {
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(static_cast<T>(bytes_.at(at + i)) << (8 * i));
        return value;
    }

private:
    struct Fault {
        std::uint64_t offset;
        std::uint32_t code;  // 0: the read comes up short instead
    };
    // The context comes first, so the pointer a reader hands back leads to its volume.
    struct Context {
        VolumeContext volume;
        MemoryVolume* owner;
    };

    // As the library's device layer answers: 87 for a misaligned or short read.
    static std::uint32_t Read(VolumeContext* volume, std::uint64_t offset, std::uint32_t length, void* buffer,
                              std::uint32_t) {
        MemoryVolume* self = reinterpret_cast<Context*>(volume)->owner;
        if (offset % 512 != 0 || length % 512 != 0) return 87;
        platform::ReadResult result = self->readAt(offset, buffer, length);
        if (result.code != 0) return result.code;
        return result.endOfFile ? 87 : 0;
    }

    std::vector<std::uint8_t> bytes_;
    std::vector<Fault> faults_;
    std::unique_ptr<Context> context_;
    std::unique_ptr<ReaderBinding> binding_;
    std::uint64_t reads_ = 0;
};

}  // namespace testing_support
