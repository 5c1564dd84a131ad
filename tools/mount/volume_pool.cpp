/*
 * Lends open volume contexts to threads and opens more on demand. A take hands out an idle context
 * if there is one; otherwise it reserves a place in all_ with a null pointer, opens a context
 * unlocked and fills the place in. The lease's destructor returns the context through giveBack,
 * which wakes one waiter, so the pool must outlive its leases. mutex_ guards idle_, all_ and
 * cancelled_.
 */
#include "volume_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace nalofs {

void VolumeCloser::operator()(VolumeContext* volume) const {
    JFSClose(volume);
    delete volume;
}

std::uint32_t OpenVolumeContext(const std::string& drive, const PartitionEntry& partition, OpenVolume& volume) {
    auto context = std::make_unique<VolumeContext>();
    std::memset(context.get(), 0, sizeof(VolumeContext));
    context->partition = partition;
    std::uint32_t code = JFSOpen(drive.c_str(), context.get());
    if (code != 0) {
        JFSClose(context.get());
        return code;
    }
    volume.reset(context.release());
    return 0;
}

VolumePool::Lease::~Lease() {
    if (pool_ != nullptr && volume_) pool_->giveBack(std::move(volume_));
}

// A bound of 0 becomes 1, since with 0 and no first context the wait in take could not end.
VolumePool::VolumePool(std::string drive, PartitionEntry partition, std::size_t most, OpenVolume first)
    : drive_(std::move(drive)), partition_(partition), most_(most == 0 ? 1 : most) {
    if (first) {
        all_.push_back(first.get());
        idle_.push_back(std::move(first));
    }
}

VolumePool::Lease VolumePool::take(std::uint32_t& code) {
    code = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    returned_.wait(lock, [this] { return !idle_.empty() || all_.size() < most_; });
    if (!idle_.empty()) {
        OpenVolume volume = std::move(idle_.back());
        idle_.pop_back();
        return Lease(this, std::move(volume));
    }
    // Opening reads the volume's metadata: done outside the lock, its place held.
    all_.push_back(nullptr);
    lock.unlock();
    OpenVolume volume;
    code = OpenVolumeContext(drive_, partition_, volume);
    lock.lock();
    // Places can shift while the lock is off, so the null is looked for afresh; several may be
    // there, and any of them will do.
    auto place = std::find(all_.begin(), all_.end(), nullptr);
    if (code != 0) {
        all_.erase(place);
        returned_.notify_one();
        return Lease();
    }
    *place = volume.get();
    // cancelAll skips null places, so a context that was still opening then gets its cancel word
    // here.
    if (cancelled_) std::atomic_ref<std::uint32_t>(volume->copyCancel).store(1);
    return Lease(this, std::move(volume));
}

void VolumePool::giveBack(OpenVolume volume) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(std::move(volume));
    }
    returned_.notify_one();
}

void VolumePool::cancelAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    for (VolumeContext* volume : all_) {
        if (volume == nullptr) continue;
        std::atomic_ref<std::uint32_t>(volume->scanCancel).store(1);
        std::atomic_ref<std::uint32_t>(volume->copyCancel).store(1);
    }
}

std::size_t VolumePool::opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_.size();
}

}  // namespace nalofs
