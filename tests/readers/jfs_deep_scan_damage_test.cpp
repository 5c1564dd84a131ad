// The deep scan on copies of a real volume whose free space was given inode-looking
// garbage: a dinode copied elsewhere (as the inline log holds them), one from an earlier
// format, torn ones, crafted ones whose extents lie outside the volume or on blocks in
// use, two claiming one number. None may become a file, and the real ones stay found.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>

#include "block_map.h"
#include "fixtures.h"
#include "inode.h"
#include "jfs_reader.h"
#include "layout.h"
#include "memory_volume.h"
#include "result_codes.h"
#include "volume_access.h"

using testing_support::MemoryVolume;

namespace {

// Each test plants handmade dinodes in a free stretch of an in-memory copy of the image and
// compares the numbers the deep scan then lists with a baseline taken from an untouched copy.
// FreeExtent picks the stretch straight from the raw bytes, Planting writes there, and only
// afterwards is the volume opened and DeepFound run, so the reader meets the garbage as if it had
// been on disk all along. Two control tests plant well-formed dinodes, which must be listed;
// without them a scan that rejected everything new would pass the rest.
constexpr const char* kImage = "jfs-folders.img";
constexpr std::uint32_t kBlock = 4096;
constexpr std::uint32_t kPlanted = 8000;  // an inode number the map does not describe

// Pages through the scan 16 entries at a time, resuming one past the last inode returned. A short
// batch ends the loop, so batch[count - 1] is read only when the batch is full; when the last
// batch holds exactly 16, one more call comes back short. Entries delivered along with an error
// are still kept, and `code` holds the result of the last call.
std::set<std::uint32_t> DeepFound(VolumeContext* volume, std::uint32_t* code = nullptr) {
    std::set<std::uint32_t> found;
    std::vector<FileEntry> batch(16);
    for (std::uint32_t start = 2;;) {
        std::uint32_t count = 16;
        std::uint32_t result = jfs::FindEntry(volume, batch.data(), start, 0, &count, 2);
        if (code) *code = result;
        for (std::uint32_t i = 0; i < count; ++i) found.insert(batch[i].inode);
        if (result != 0 || count < 16) return found;
        start = batch[count - 1].inode + 1;
    }
}

// The first 4-block extent at or after block 6000 whose blocks (and the 4 after) are free.
std::uint64_t FreeExtent(MemoryVolume& image) {
    std::vector<std::uint8_t> mapInode(jfs::kInodeSize);
    std::memcpy(mapInode.data(), image.bytes().data() + jfs::kBlockMapInodeAt, jfs::kInodeSize);
    // The map reads its pages from the image bytes through this callback, so free space can be
    // looked up before the volume is opened.
    jfs::BlockMap map(mapInode.data(), 12, image.bytes().size() / kBlock, [&](std::uint64_t block, std::uint8_t* page) {
        std::memcpy(page, image.bytes().data() + block * kBlock, kBlock);
        return 0u;
    });
    // Eight blocks are asked for because the planted dinode claims the first four and the tree
    // page or the twin uses the next four. Starting at 6000 and stepping by 4 keeps the extent a
    // multiple of four.
    for (std::uint64_t block = 6000; block + 8 < image.bytes().size() / kBlock; block += 4)
        if (map.free(block, 8)) return block;
    ADD_FAILURE() << "no free extent";
    return 0;
}

// Holds the image by reference, so it must not outlive it. The plant methods change the image in
// place.
struct Planting {
    MemoryVolume& image;
    std::uint64_t extent;       // block of the free extent the planted dinode claims
    std::uint64_t original;     // byte address of the real dinode copied
    std::uint32_t number() const { return kPlanted; }
    // An extent holds 32 dinodes of 512 bytes, and a dinode's place in it follows from its number.
    // 8000 % 32 is 0, so with extent 6000 the address is 6000 * 4096 = 24576000, the very start.
    std::uint64_t at() const { return extent * kBlock + std::uint64_t{kPlanted % 32} * 512; }
    // The root of the moved dinode made internal, its one entry pointing at a page in the
    // free stretch after the extent that holds the root's former leaf entry; the page's
    // self descriptor names `self`.
    std::uint64_t pageBlock() const { return extent + 4; }
    // Starts from plantMoved because the root must hold the real leaf entry before that entry can
    // move to the page. Passing a `self` other than pageBlock() gives a page that contradicts its
    // own position.
    void plantWithTreePage(std::uint64_t self) {
        plantMoved();
        const std::uint64_t root = at() + 224, page = pageBlock() * kBlock;
        std::memset(image.bytes().data() + page, 0, kBlock);
        image.put<std::uint8_t>(page + 16, 0x02);                     // a leaf
        image.put<std::uint16_t>(page + 18, 3);                       // one entry
        image.put<std::uint16_t>(page + 20, 256);
        image.put<std::uint32_t>(page + 24, 1);                       // self: length 1 ...
        image.put<std::uint32_t>(page + 28, static_cast<std::uint32_t>(self));  // ... at `self`
        // The entry has to be copied before the root's slot is cleared below, or the page would
        // receive zeros and the way to the file's data would be lost.
        std::memcpy(image.bytes().data() + page + 32, image.bytes().data() + root + 32, 16);
        image.put<std::uint8_t>(root + 16, 0x05);                     // root, internal
        std::memset(image.bytes().data() + root + 32, 0, 16);
        image.put<std::uint8_t>(root + 32 + 8, 1);                    // covers one page
        image.put<std::uint32_t>(root + 32 + 12, static_cast<std::uint32_t>(pageBlock()));
    }
    // The real dinode, renumbered and moved into the free extent, as a crafted one would be.
    void plantMoved() {
        // The source dinode stays untouched, so its own number must still be found. The copy keeps
        // the source's data extents, and both dinodes describe the same bytes.
        std::memcpy(image.bytes().data() + at(), image.bytes().data() + original, 512);
        image.put<std::uint32_t>(at() + 8, kPlanted);
        // The dinode records the block its own extent starts at. Without this update it would
        // still name the old extent, which is what the first garbage case relies on.
        image.put<std::uint32_t>(at() + 20, static_cast<std::uint32_t>(extent));
    }
};

struct GarbageCase {
    const char* what;
    std::function<void(Planting&)> plant;
};

}  // namespace

class PlantedInodes : public ::testing::Test {
protected:
    void SetUp() override {
        manifest = &fixtures::LoadManifest(kImage);
        // `original` stays 0 when the manifest lacks the path, and the assertion after the loop
        // then stops the test before anything is copied from address 0.
        for (const auto& raw : manifest->raw["entries"])
            if (raw["path"] == "/gone-small/s2.txt") original = raw["dinode_at"].get<std::uint64_t>();
        ASSERT_NE(original, 0u);
        MemoryVolume clean = MemoryVolume::FromFile(fixtures::ImagePath(kImage));
        ASSERT_EQ(jfs::Open(clean.context(), {false, false}), 0u);
        baseline = DeepFound(clean.context());
        jfs::Close(clean.context());
        // Guards the comparisons: an empty baseline would equal an empty result and hide a scan
        // that finds nothing.
        ASSERT_GT(baseline.size(), 300u);
    }
    const fixtures::Manifest* manifest = nullptr;
    std::uint64_t original = 0;
    std::set<std::uint32_t> baseline;
};

TEST_F(PlantedInodes, NoPlantedInodeBecomesAFile) {
    // Apart from the plain copy, each case starts from a dinode that would be accepted and then
    // spoils it, so a failure points at the rule named in `what`.
    const GarbageCase cases[] = {
        {"a copy of a real dinode away from its extent (as in the log)",
         [](Planting& p) { std::memcpy(p.image.bytes().data() + p.at(), p.image.bytes().data() + p.original, 512); }},
        {"a dinode of an earlier format (another inode stamp)",
         [](Planting& p) { p.plantMoved(); p.image.put<std::uint32_t>(p.at(), 0x12345678); }},
        {"another fileset", [](Planting& p) { p.plantMoved(); p.image.put<std::uint32_t>(p.at() + 4, 1); }},
        {"torn: the tree root overwritten",
         [](Planting& p) { p.plantMoved(); std::memset(p.image.bytes().data() + p.at() + 224, 0x5A, 288); }},
        {"torn: the second half zeroed",
         [](Planting& p) { p.plantMoved(); std::memset(p.image.bytes().data() + p.at() + 256, 0, 256); }},
        {"its data on blocks in use (the superblock area)",
         [](Planting& p) { p.plantMoved(); p.image.put<std::uint32_t>(p.at() + 224 + 32 + 12, 20); }},
        {"its data beyond the volume",
         [](Planting& p) { p.plantMoved(); p.image.put<std::uint32_t>(p.at() + 224 + 32 + 12, 0x7FFFFFF0); }},
        {"an extent longer than its size",
         [](Planting& p) { p.plantMoved(); p.image.put<std::uint64_t>(p.at() + 24, 10); }},
        {"made in the future", [](Planting& p) {
             // Both stamps get the same value, so the dinode is not also made after its last
             // change, which is the next case.
             p.plantMoved();
             p.image.put<std::uint32_t>(p.at() + 80, 0xFFFFFFF0u);
             p.image.put<std::uint32_t>(p.at() + 64, 0xFFFFFFF0u);
         }},
        {"made after it last changed",
         [](Planting& p) { p.plantMoved(); p.image.put<std::uint32_t>(p.at() + 80, p.image.get<std::uint32_t>(p.at() + 64) + 5); }},
        {"a device node", [](Planting& p) { p.plantMoved(); p.image.put<std::uint32_t>(p.at() + 52, 0x21A4); }},
        {"its own extent address wrong",
         [](Planting& p) { p.plantMoved(); p.image.put<std::uint32_t>(p.at() + 20, static_cast<std::uint32_t>(p.extent + 4)); }},
        {"its own extent of another length",
         [](Planting& p) { p.plantMoved(); p.image.put<std::uint8_t>(p.at() + 16, 8); }},
        {"its tree page where it does not say it is",
         [](Planting& p) { p.plantWithTreePage(p.pageBlock() + 1); }},
        {"its tree page on blocks in use", [](Planting& p) {
             // After plantWithTreePage the root's entry leads to the tree page, so this field now
             // misplaces the page and not the file's data.
             p.plantWithTreePage(p.pageBlock());
             p.image.put<std::uint32_t>(p.at() + 224 + 32 + 12, 20);
         }},
        {"its tree page's extent on blocks in use", [](Planting& p) {
             // The same field one level down: the root and the page stay consistent, and only the
             // data extent listed in the page is wrong.
             p.plantWithTreePage(p.pageBlock());
             p.image.put<std::uint32_t>(p.pageBlock() * kBlock + 32 + 12, 20);
         }},
        {"two plausible dinodes claiming one number", [](Planting& p) {
             p.plantMoved();
             // The twin lies four blocks on and names that extent as its own, so each dinode would
             // pass alone. Only the shared number 8000 is in conflict, and neither may be listed.
             Planting twin{p.image, p.extent + 4, p.original};
             twin.plantMoved();
         }},
    };
    for (const GarbageCase& c : cases) {
        // A fresh copy for each case keeps one planting from leaking into the next.
        MemoryVolume image = MemoryVolume::FromFile(fixtures::ImagePath(kImage));
        Planting planting{image, FreeExtent(image), original};
        c.plant(planting);
        ASSERT_EQ(jfs::Open(image.context(), {false, false}), 0u) << c.what;
        std::uint32_t code = 1;
        std::set<std::uint32_t> found = DeepFound(image.context(), &code);
        EXPECT_EQ(code, 0u) << c.what;
        // Comparing whole sets catches a planted number that got in as well as a real one that the
        // garbage pushed out.
        EXPECT_EQ(found, baseline) << c.what;
        jfs::Close(image.context());
    }
}

TEST_F(PlantedInodes, AWellFormedInodeInAFreeExtentIsFoundWithItsBytes) {
    // The control case: the rules take a dinode that is whole and where it belongs.
    MemoryVolume image = MemoryVolume::FromFile(fixtures::ImagePath(kImage));
    Planting planting{image, FreeExtent(image), original};
    planting.plantMoved();
    ASSERT_EQ(jfs::Open(image.context(), {false, false}), 0u);
    std::set<std::uint32_t> found = DeepFound(image.context());
    EXPECT_EQ(found.count(kPlanted), 1u);
    // Together with the count above, this shows that the planted number is the sole addition.
    EXPECT_EQ(found.size(), baseline.size() + 1);
    jfs::Close(image.context());
}

TEST_F(PlantedInodes, AWellFormedTreeOfPagesIsFoundAndReadThroughItsPage) {
    MemoryVolume image = MemoryVolume::FromFile(fixtures::ImagePath(kImage));
    Planting planting{image, FreeExtent(image), original};
    planting.plantWithTreePage(planting.pageBlock());
    ASSERT_EQ(jfs::Open(image.context(), {false, false}), 0u);
    ASSERT_EQ(DeepFound(image.context()).count(kPlanted), 1u);
    // 9000 bytes reach into a third 4096-byte block, so the read goes beyond the first block of
    // the extent.
    std::vector<std::uint8_t> planted(9000), real(9000);
    std::uint32_t length = static_cast<std::uint32_t>(planted.size());
    EXPECT_EQ(jfs::ReadEntry(image.context(), kPlanted, 0, 0, planted.data(), &length), 0u);
    EXPECT_EQ(length, 9000u);
    const std::uint32_t realInode = image.get<std::uint32_t>(original + 8);
    // `length` is the buffer size going in and the bytes read coming out, so it is set again
    // before the second read.
    length = static_cast<std::uint32_t>(real.size());
    EXPECT_EQ(jfs::ReadEntry(image.context(), realInode, 0, 0, real.data(), &length), 0u);
    EXPECT_EQ(planted, real) << "the same data, reached through the page";
    jfs::Close(image.context());
}

TEST_F(PlantedInodes, RandomSlotsWithTheFilesetsMarksEndWithoutAFile) {
    // A fixed seed gives the same slots on every run, while the generator carries on between
    // rounds so that each round differs.
    std::mt19937 random(28);
    for (int round = 0; round < 24; ++round) {
        MemoryVolume image = MemoryVolume::FromFile(fixtures::ImagePath(kImage));
        Planting planting{image, FreeExtent(image), original};
        const std::uint32_t stamp = image.get<std::uint32_t>(original);
        // Eight blocks hold 64 slots, two extents of 32, so each number from 8000 to 8031 is
        // written twice.
        for (std::uint64_t at = planting.extent * kBlock; at < (planting.extent + 8) * kBlock; at += 512) {
            for (std::uint64_t i = 0; i < 512; i += 4) image.put<std::uint32_t>(at + i, random());
            // The marks go in after the random fill, which would otherwise overwrite them. With
            // stamp, fileset, number and extent all plausible, the scan has to reject the slot by
            // its remaining content.
            image.put<std::uint32_t>(at, stamp);
            image.put<std::uint32_t>(at + 4, jfs::kFilesetInode);
            image.put<std::uint32_t>(at + 8, kPlanted + static_cast<std::uint32_t>((at / 512) % 32));
            image.put<std::uint32_t>(at + 16, 4);
            // Integer division rounds down to the start of the four-block extent: block 6003 gives
            // 6003 / 4 * 4 = 6000.
            image.put<std::uint32_t>(at + 20, static_cast<std::uint32_t>(at / kBlock / 4 * 4));
        }
        ASSERT_EQ(jfs::Open(image.context(), {false, false}), 0u);
        EXPECT_EQ(DeepFound(image.context()), baseline) << "round " << round;
        jfs::Close(image.context());
    }
}
