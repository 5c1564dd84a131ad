#include "volume_cache.h"

#include <map>
#include <new>

namespace jfs {
namespace {

// Contexts of several threads meet here, so the map is guarded; each cache has its own
// lock for its contents.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}
std::map<const VolumeContext*, std::shared_ptr<VolumeCache>>& Registry() {
    static std::map<const VolumeContext*, std::shared_ptr<VolumeCache>> caches;
    return caches;
}

}  // namespace

std::shared_ptr<VolumeCache> CacheOf(VolumeContext* volume) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    std::shared_ptr<VolumeCache>& cache = Registry()[volume];
    if (!cache) {
        cache = std::shared_ptr<VolumeCache>(new (std::nothrow) VolumeCache(volume));
        if (!cache || !cache->inodes.ok()) {
            Registry().erase(volume);
            return nullptr;
        }
    }
    return cache;
}

void ReleaseVolumeCache(const VolumeContext* volume) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    Registry().erase(volume);
}

}  // namespace jfs
