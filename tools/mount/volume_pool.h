// Open contexts of one volume for the mount's worker threads: the library reads one
// context from one thread at a time, so each read borrows a context of its own and gives
// it back; more are opened while all are out, up to a bound, then readers wait.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tessel.h"

namespace nalofs {

struct VolumeCloser {
    void operator()(VolumeContext* volume) const;
};
using OpenVolume = std::unique_ptr<VolumeContext, VolumeCloser>;

// Opens `drive` (or `partition` when its disk number is not 0) into a new context.
std::uint32_t OpenVolumeContext(const std::string& drive, const PartitionEntry& partition, OpenVolume& volume);

class VolumePool {
public:
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept : pool_(other.pool_), volume_(std::move(other.volume_)) { other.pool_ = nullptr; }
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        VolumeContext* get() const { return volume_.get(); }

    private:
        friend class VolumePool;
        Lease(VolumePool* pool, OpenVolume volume) : pool_(pool), volume_(std::move(volume)) {}
        VolumePool* pool_ = nullptr;
        OpenVolume volume_;
    };

    // `first`: a context already open (the one the tree was built with), or null.
    VolumePool(std::string drive, PartitionEntry partition, std::size_t most, OpenVolume first);

    // A context no other thread reads until the lease ends; an empty lease and the code
    // when none could be opened.
    Lease take(std::uint32_t& code);
    // Asks every read in progress to stop (their contexts' cancel words).
    void cancelAll();
    std::size_t opened() const;

private:
    void giveBack(OpenVolume volume);

    const std::string drive_;
    const PartitionEntry partition_;
    const std::size_t most_;
    mutable std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<OpenVolume> idle_;
    std::vector<VolumeContext*> all_;  // every context open, lent or idle
    bool cancelled_ = false;
};

}  // namespace nalofs
