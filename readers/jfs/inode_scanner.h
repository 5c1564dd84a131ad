// Reads inodes by number, one IAG page and one whole inode extent at a time, each kept
// for the inodes that follow in it: the scan, the names pass and one listing call use
// one each, so that the map page and the extent are read once for every inode they
// cover. The scan and the names pass make their own; the other calls share the one the
// volume's cache keeps (volume_cache.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "iag.h"
#include "memory.h"
#include "result_codes.h"
#include "volume_access.h"

namespace jfs {

constexpr std::uint32_t kInodesPerExtentBytes = kInodesPerExtent * kInodeSize;

class InodeScanner {
public:
    enum class Outcome { Found, Skip, End };

    explicit InodeScanner(VolumeContext* volume)
        : volume_(volume), iags_(volume), iag_(kPageSize), extent_(kInodesPerExtentBytes) {}
    bool ok() const { return iag_.ok() && extent_.ok(); }

    Outcome read(std::uint32_t inode, const std::uint8_t*& image) {
        Place place = locate(inode);
        skippedUntil_ = place.next;
        if (place.outcome != Outcome::Found) return place.outcome;
        return readPlaced(place, image);
    }

    // After read gave Skip: the first inode that is not skipped with it (the rest of its
    // IAG or extent, where the whole of that cannot be used).
    std::uint64_t skippedUntil() const { return skippedUntil_; }

    // One inode by itself into `image` (kInodeSize bytes), through the map page in hand:
    // for an inode read once, such as the directory a listing call lists, whose extent
    // is not worth reading whole.
    Outcome readAlone(std::uint32_t inode, std::uint8_t* image) {
        auto address = addressOf(inode);
        if (!address) return Outcome::Skip;
        return ReadAligned(volume_, *address, kInodeSize, image, bounce_) == NO_ERROR ? Outcome::Found : Outcome::End;
    }

    // Where inode n lies, through its IAG's extent descriptor (as LocateInode finds it);
    // nothing when the map does not place it.
    std::optional<std::uint64_t> addressOf(std::uint32_t inode) {
        Place place = locate(inode);
        if (place.outcome != Outcome::Found) return std::nullopt;
        return place.base + place.slot;
    }

    // A scanner kept from one call to the next reads again what could not be read: a
    // failing disk may give it at the next try.
    void forgetFailures() {
        iags_.forgetFailure();
        if (iagCode_ != NO_ERROR) iagNumber_ = UINT32_MAX;
        if (!wholeExtent_) extentNumber_ = UINT32_MAX;
    }

private:
    // Where an inode lies: its extent's number in the map page, the extent's address and
    // the inode's offset in it.
    struct Place {
        Outcome outcome = Outcome::Skip;
        std::uint32_t extentNumber = 0;
        std::uint64_t base = 0;
        std::uint64_t slot = 0;
        std::uint64_t next = 0;  // Skip: the first inode not skipped with this one
    };

    Place locate(std::uint32_t inode) {
        Place place;
        place.next = std::uint64_t{inode} + 1;
        std::uint32_t iagNumber = IagNumberOf(inode);
        if (iagNumber != iagNumber_) {
            iagNumber_ = iagNumber;
            extentNumber_ = UINT32_MAX;
            std::uint64_t address = 0;
            iagCode_ = iags_.locate(iagNumber, address);
            if (iagCode_ == NO_ERROR) iagCode_ = volume_->readSectors(volume_, address, kPageSize, iag_.data(), 0);
        }
        if (iagCode_ == kNotMapped) place.outcome = Outcome::End;
        if (iagCode_ != NO_ERROR) {
            place.next = (std::uint64_t{iagNumber} + 1) * kInodesPerIag;
            return place;
        }
        place.extentNumber = (inode % kInodesPerIag) / kInodesPerExtent;
        auto extent = InodeExtentAt(platform::ByteView(iag_.data(), kPageSize), place.extentNumber);
        if (!extent || !extent->present()) {
            place.next = nextDescribedExtent(inode, place.extentNumber);
            return place;
        }
        auto at = InodeAddress(*extent, inode, volume_->l2BlockSize);
        if (!at) {
            place.next = (std::uint64_t{inode} / kInodesPerExtent + 1) * kInodesPerExtent;  // the extent's end
            return place;
        }
        place.slot = std::uint64_t{kInodeSize} * (inode % kInodesPerExtent);
        place.base = *at - place.slot;
        place.outcome = Outcome::Found;
        return place;
    }

    // The placed inode, from its extent read whole (once for the inodes after it in it),
    // or by itself when the whole extent cannot be read.
    Outcome readPlaced(const Place& place, const std::uint8_t*& image) {
        if (place.extentNumber != extentNumber_) {
            extentNumber_ = place.extentNumber;
            wholeExtent_ = ReadAligned(volume_, place.base, kInodesPerExtentBytes, extent_.data()) == NO_ERROR;
        }
        if (!wholeExtent_ &&
            ReadAligned(volume_, place.base + place.slot, kInodeSize, extent_.data() + place.slot, bounce_) != NO_ERROR)
            return Outcome::End;
        image = extent_.data() + place.slot;
        return Outcome::Found;
    }

    // The first inode of the next extent the map page in hand describes, else of the next
    // IAG: one step over an empty stretch of the map, not one for each extent of it.
    std::uint64_t nextDescribedExtent(std::uint32_t inode, std::uint32_t extentNumber) const {
        const std::uint64_t iagFirst = std::uint64_t{inode} - inode % kInodesPerIag;
        const platform::ByteView page(iag_.data(), kPageSize);
        for (std::uint32_t next = extentNumber + 1; next < kExtentsPerIag; ++next)
            if (auto extent = InodeExtentAt(page, next); extent && extent->present())
                return iagFirst + std::uint64_t{next} * kInodesPerExtent;
        return iagFirst + kInodesPerIag;
    }

    VolumeContext* volume_;
    IagLocator iags_;
    platform::PageBuffer iag_;
    platform::PageBuffer extent_;
    BounceBuffer bounce_;  // for the inodes read by themselves
    std::uint32_t iagNumber_ = UINT32_MAX;
    std::uint32_t iagCode_ = 0;
    std::uint32_t extentNumber_ = UINT32_MAX;
    std::uint64_t skippedUntil_ = 0;
    bool wholeExtent_ = false;
};

// Why a walk over the inodes ended.
enum class InodeWalkEnd { Done, Stopped, Cancelled };

// Hands `visit` (number, image) each inode the map places from `first` up to, not with,
// `end`, in order, until it answers false or the map ends. A map page or an inode extent
// that cannot be used is passed over whole at once: a damaged map may place a million
// inodes there. `cancelled` is asked before each inode.
template <typename Cancelled, typename Visit>
InodeWalkEnd WalkInodes(InodeScanner& scanner, std::uint64_t first, std::uint64_t end, Cancelled cancelled,
                        Visit visit) {
    for (std::uint64_t n = first; n < end && n <= UINT32_MAX; ++n) {
        if (cancelled()) return InodeWalkEnd::Cancelled;
        const std::uint8_t* image = nullptr;
        const InodeScanner::Outcome outcome = scanner.read(static_cast<std::uint32_t>(n), image);
        if (outcome == InodeScanner::Outcome::End) break;
        if (outcome == InodeScanner::Outcome::Skip) {
            n = std::max(n, scanner.skippedUntil() - 1);
            continue;
        }
        if (!visit(static_cast<std::uint32_t>(n), image)) return InodeWalkEnd::Stopped;
    }
    return InodeWalkEnd::Done;
}

}  // namespace jfs
