// How much of a deleted JFS file is still its own, on copies of a real volume: the
// kernel's rm leaves a file's blocks clear in the block allocation map, so every removed
// file of the fixture is whole; a bit set again in the map's persistent half (as when
// the block went to a new file) takes that block from the share.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "diagnostics.h"
#include "fixtures.h"
#include "jfs/recoverable.h"
#include "jfs/file_data.h"
#include "jfs_reader.h"
#include "memory_volume.h"
#include "result_codes.h"
#include "volume_access.h"

using testing_support::MemoryVolume;

namespace {

constexpr std::uint64_t kBlock = 4096;

class JfsRecoverable : public ::testing::Test {
protected:
    void SetUp() override {
        previous = platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
        manifest = &fixtures::LoadManifest("jfs-legacy.img");
    }
    void TearDown() override { platform::SetDiagnosticSink(previous); }
    MemoryVolume Load() { return MemoryVolume::FromFile(fixtures::ImagePath("jfs-legacy.img")); }

    // The first data block of an inode whose xtree root holds its extents: entry 2 of the
    // root (after the header), its 40-bit address.
    static std::uint64_t FirstDataBlock(MemoryVolume& v, std::uint32_t inode) {
        std::uint64_t dinode = 0;
        EXPECT_EQ(jfs::LocateInode(v.context(), inode, dinode), 0u);
        std::uint64_t xad = dinode + 224 + 32;
        return std::uint64_t{v.get<std::uint8_t>(xad + 7)} << 32 | v.get<std::uint32_t>(xad + 12);
    }
    // Byte position of the dmap page of `block`, by the map inode's first extent (the
    // map file lies in one piece on this volume): a control page, an L2, an L1 and an L0
    // page come before the first dmap.
    static std::uint64_t DmapAt(MemoryVolume& v, std::uint64_t block) {
        std::uint64_t mapInode = 0xB000 + 2 * 512;
        std::uint64_t xad = mapInode + 224 + 32;
        std::uint64_t first = std::uint64_t{v.get<std::uint8_t>(xad + 7)} << 32 | v.get<std::uint32_t>(xad + 12);
        std::uint64_t page = (block >> 13) + (block >> 23) + (block >> 33) + 4;
        return (first + page) * kBlock;
    }
    static void MarkAllocated(MemoryVolume& v, std::uint64_t block) {
        std::uint64_t word = DmapAt(v, block) + 3072 + (block % 8192) / 32 * 4;
        v.put<std::uint32_t>(word, v.get<std::uint32_t>(word) | 0x80000000u >> (block % 32));
    }
    // A copy through the reader, its code and bytes.
    static std::pair<std::uint32_t, std::string> Copy(MemoryVolume& v, std::uint32_t inode, bool partial) {
        int fd = memfd_create("copy", MFD_CLOEXEC);
        std::uint64_t blocks = 0;
        std::uint32_t code = jfs::ReadAll(v.context(), 0, static_cast<std::uint32_t>(fd), inode, &blocks, partial);
        std::string bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
        pread(fd, bytes.data(), bytes.size(), 0);
        close(fd);
        return {code, bytes};
    }
    RecoverableShare ShareOf(MemoryVolume& v, std::uint32_t inode, std::uint32_t expectedCode = 0) {
        RecoverableShare share{};
        EXPECT_EQ(jfs::QueryRecoverable(v.context(), inode, &share), expectedCode) << inode;
        return share;
    }

    const fixtures::Manifest* manifest = nullptr;
    platform::DiagnosticSink previous = nullptr;
};

}  // namespace

TEST_F(JfsRecoverable, EveryFileOfTheVolumeIsItsOwnWhole) {
    MemoryVolume image = Load();
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
    std::size_t removed = 0;
    for (const fixtures::Entry& entry : manifest->entries) {
        if (entry.type != "file") continue;
        removed += entry.deleted;
        RecoverableShare share = ShareOf(image, entry.inode);
        EXPECT_EQ(share.blocks, (entry.size + kBlock - 1) / kBlock) << entry.path;
        EXPECT_EQ(share.intactBlocks, share.blocks) << entry.path;
        EXPECT_EQ(share.percent, 100u) << entry.path;
    }
    EXPECT_GE(removed, 5u);
}

TEST_F(JfsRecoverable, BlocksTheMapGivesOutAgainAreTakenFromTheShare) {
    const fixtures::Entry* large = manifest->find("/doomed/large.bin");  // 76 blocks
    const fixtures::Entry* small = manifest->find("/doomed/small.txt");  // one block
    ASSERT_TRUE(large && small && large->deleted && small->deleted);
    const std::uint64_t blocks = (large->size + kBlock - 1) / kBlock;
    struct Case {
        const char* what;
        const fixtures::Entry* entry;
        std::function<void(MemoryVolume&, std::uint64_t first)> patch;
        std::uint32_t code;
        std::uint64_t intact;
        std::uint32_t percent;
    } cases[] = {
        {"one block of many", large, [](MemoryVolume& v, std::uint64_t b) { MarkAllocated(v, b); }, 0, blocks - 1,
         static_cast<std::uint32_t>((blocks - 1) * 100 / blocks)},
        {"all but one block of many", large,
         [blocks](MemoryVolume& v, std::uint64_t b) { for (std::uint64_t i = 1; i < blocks; ++i) MarkAllocated(v, b + i); },
         0, 1, 1},
        {"the only block", small, [](MemoryVolume& v, std::uint64_t b) { MarkAllocated(v, b); }, 0, 0, 0},
        // Nothing is counted as the file's own that the map may not have released.
        {"a dmap page that describes other blocks", large,
         [](MemoryVolume& v, std::uint64_t b) { v.put<std::uint64_t>(DmapAt(v, b) + 8, 8192 * 5); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MemoryVolume image = Load();
        ASSERT_EQ(jfs::Open(image.context(), {}), 0u) << c.what;
        c.patch(image, FirstDataBlock(image, c.entry->inode));
        RecoverableShare share = ShareOf(image, c.entry->inode, c.code);
        EXPECT_EQ(share.intactBlocks, c.intact) << c.what;
        EXPECT_EQ(share.percent, c.percent) << c.what;
    }
}

TEST_F(JfsRecoverable, DirectoriesAndInodesOutsideTheMapAreRefused) {
    MemoryVolume image = Load();
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
    ShareOf(image, manifest->find("/doomed")->inode, JTE_INTERNAL_ERROR);
    ShareOf(image, 50000000, JTE_INODE_NOT_FOUND);
    EXPECT_EQ(jfs::QueryRecoverable(image.context(), 2, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(JfsRecoverable, ACopyRefusesTakenBlocksAndAPartialOneWritesZerosForThem) {
    const fixtures::Entry* large = manifest->find("/doomed/large.bin");
    MemoryVolume image = Load();
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
    auto [wholeCode, whole] = Copy(image, large->inode, false);
    ASSERT_EQ(wholeCode, 0u);
    ASSERT_EQ(whole.size(), large->size);
    // The second and third blocks of the first extent (logical blocks 1 and 2 when it starts the file).
    std::uint64_t first = FirstDataBlock(image, large->inode);
    MarkAllocated(image, first + 1);
    MarkAllocated(image, first + 2);
    // The reader keeps what it read of an open volume: a patched one is opened again.
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
    EXPECT_EQ(Copy(image, large->inode, false).first, JTE_FILE_OVERWRITTEN);
    auto [code, partial] = Copy(image, large->inode, true);
    ASSERT_EQ(code, 0u);
    std::string expected = whole;
    std::fill(expected.begin() + kBlock, expected.begin() + 3 * kBlock, '\0');
    EXPECT_TRUE(partial == expected) << "intact blocks keep their bytes, taken ones are zeros";
    // A live file is never checked against the map.
    const fixtures::Entry* live = nullptr;
    for (const fixtures::Entry& entry : manifest->entries)
        if (!entry.deleted && entry.type == "file" && entry.size > 2 * kBlock) live = &entry;
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(Copy(image, live->inode, false).first, 0u) << live->path;
}
