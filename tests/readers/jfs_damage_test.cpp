// The JFS reader on damaged copies of a real volume: each case patches a few bytes of
// the image in memory and checks the code the reader answers with (and that it ends).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <string>

#include "diagnostics.h"
#include "jfs/directory.h"
#include "dtree.h"
#include "extended_attributes.h"
#include "jfs/file_data.h"
#include "fixtures.h"
#include "iag.h"
#include "inode.h"
#include "memory_volume.h"
#include "jfs_reader.h"
#include "result_codes.h"
#include "semaphores.h"
#include "volume_access.h"
#include "xtree.h"

using testing_support::MemoryVolume;

namespace {

// The diagnostic sink is a plain function without a context argument, so what it collects has to
// live outside the fixture.
std::string captured;
void Capture(const char* text) { captured += text; }

// Puts the capturing sink in place for one test and gives back the one before it, so that later
// tests are not affected. The manifest supplies inode numbers by path, so that the tests need not
// hard-code them.
class Damaged : public ::testing::Test {
protected:
    void SetUp() override {
        captured.clear();
        previous = platform::SetDiagnosticSink(Capture);
        manifest = &fixtures::LoadManifest("jfs-legacy.img");
    }
    void TearDown() override { platform::SetDiagnosticSink(previous); }

    // A new image from the file on each call, so the patches and failures of one case do not reach
    // the next.
    MemoryVolume Load() { return MemoryVolume::FromFile(fixtures::ImagePath("jfs-legacy.img")); }
    // The path has to be in the manifest, as the entry found is used without a check.
    std::uint32_t InodeOf(const char* path) { return manifest->find(path)->inode; }
    // Byte offset in the image of an inode's record, found through the reader's own lookup. The
    // volume has to be opened first, and the lookup has to take place before a patch or a failing
    // read gets in its way.
    static std::uint64_t DinodeAt(MemoryVolume& image, std::uint32_t inode) {
        std::uint64_t address = 0;
        EXPECT_EQ(jfs::LocateInode(image.context(), inode, address), 0u);
        return address;
    }
    const fixtures::Manifest* manifest = nullptr;
    platform::DiagnosticSink previous = nullptr;
};

// Copies a file into an anonymous memory file and hands back the code of the copy. The bytes are
// fetched even when the copy fails, so a test can check how much went out before the failure. The
// 0 stands where other tests pass a progress semaphore.
std::uint32_t CopyOut(VolumeContext* volume, std::uint32_t inode, std::uint64_t& blocks, std::string* bytes = nullptr) {
    int fd = memfd_create("copy", MFD_CLOEXEC);
    std::uint32_t code = jfs::ReadAll(volume, 0, static_cast<std::uint32_t>(fd), inode, &blocks);
    if (bytes) {
        // Seeking to the end gives the size; pread then reads from offset 0 whatever the position
        // is.
        off_t size = lseek(fd, 0, SEEK_END);
        bytes->resize(static_cast<std::size_t>(size));
        pread(fd, bytes->data(), bytes->size(), 0);
    }
    close(fd);
    return code;
}

// Opens the volume and copies a file as it is before a test patches it.
std::string OpenAndCopy(MemoryVolume& image, std::uint32_t inode) {
    // An empty string stands for a failed open or copy, so callers check the result before they
    // use it as the reference.
    std::uint64_t blocks = 0;
    std::string bytes;
    if (jfs::Open(image.context(), {}) != 0 || CopyOut(image.context(), inode, blocks, &bytes) != 0) return "";
    return bytes;
}

// Block address of the leftmost leaf page of a directory whose root is internal.
std::uint64_t LeftmostLeafBlock(MemoryVolume& image, std::uint64_t dinode) {
    // The tree root lies inside the inode record, from byte 224 to its end at 512. The child of
    // the first sorted entry is a leaf only when the tree has exactly one level below the root,
    // which is what the callers rely on for /wide.
    auto root = jfs::DtreeNode::OpenRoot(platform::ByteView(image.bytes().data() + dinode + 224, 288));
    return root->childOf(*root->entrySlot(0))->address;
}

}  // namespace

// Each case patches a new image before the first open, then checks the code, the exact diagnostics
// and the block size left in the context. The primary superblock is at 0x8000 and the secondary at
// 0xF000, and damage to the first alone must not stop the volume from opening.
TEST_F(Damaged, SuperblockChoice) {
    struct Case {
        const char* what;
        std::function<void(MemoryVolume&)> patch;
        // With the defaults a wrong block size is reported and replaced by 4096; with {false,
        // true} the same volume is refused with 26, and falling back to the secondary superblock
        // goes without a message.
        jfs::OpenOptions options;
        std::uint32_t code;
        std::string message;
        // Stays 0 in the context when the open fails.
        std::uint32_t blockSize;
    } cases[] = {
        {"primary magic damaged", [](MemoryVolume& v) { v.put<std::uint32_t>(0x8000, 0x58585858); }, {}, 0,
         "Error reading primary superblock rc=1\n", 4096},
        {"both magics damaged",
         [](MemoryVolume& v) {
             // With neither magic left there is no superblock to fall back on, and both failures
             // are reported in the order they were tried.
             v.put<std::uint32_t>(0x8000, 0);
             v.put<std::uint32_t>(0xF000, 0);
         },
         {}, 26, "Error reading primary superblock rc=1\nError reading secondary superblock rc=1\n", 0},
        {"block size 8192", [](MemoryVolume& v) { v.put<std::uint32_t>(0x8010, 8192); }, {}, 0,
         "WARNING: Wrong Block size 8192 set 4096\n", 4096},
        {"built in: block size 8192", [](MemoryVolume& v) { v.put<std::uint32_t>(0x8010, 8192); }, {false, true},
         26, "", 0},
        {"built in: primary damaged", [](MemoryVolume& v) { v.put<std::uint32_t>(0x8000, 0); }, {false, true}, 0,
         "", 4096},
        // Stored logarithms that match the size only in their low five bits.
        {"block size logarithm negative", [](MemoryVolume& v) { v.put<std::uint16_t>(0x8014, 0xA30C); }, {}, 0, "",
         4096},
        {"block size logarithm 44", [](MemoryVolume& v) { v.put<std::uint16_t>(0x8014, 44); }, {}, 0, "", 4096},
    };
    for (const Case& c : cases) {
        MemoryVolume image = Load();
        c.patch(image);
        // SetUp cleared the text once for the whole test, so each case has to start from empty
        // again.
        captured.clear();
        EXPECT_EQ(jfs::Open(image.context(), c.options), c.code) << c.what;
        EXPECT_EQ(captured, c.message) << c.what;
        EXPECT_EQ(image.context()->blockSize, c.blockSize) << c.what;
        // A listing of the root, inode 2, shows that the block size settled on really works. For
        // the damaged logarithms, 0xA30C has low five bits of 12 and 44 is 32 + 12, so a shift
        // that used just those bits would look right by accident, as 2^12 is 4096.
        if (c.code == 0) {
            std::vector<FileEntry> entries(64);
            std::uint32_t count = 64;
            EXPECT_EQ(jfs::ReadDir(image.context(), entries.data(), 2, &count, 0, 1), 0u) << c.what;
            EXPECT_GT(count, 5u) << c.what;
        }
    }
}

// An inode map page covers 4096 inodes in 128 extents of 32. Inode 5000 therefore falls in page 1,
// and inode 4000 in page 0 at extent 4000 / 32 = 125. The two misses have different codes in the
// lookup but reach the callers of Read and ReadAll as the same "not found".
TEST_F(Damaged, InodesThatCannotBeLocated) {
    MemoryVolume image = Load();
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
    std::uint64_t address = 0;
    EXPECT_EQ(jfs::LocateInode(image.context(), 5000, address), jfs::kNotMapped) << "IAG 1 does not exist";
    EXPECT_EQ(jfs::LocateInode(image.context(), 4000, address), JTE_JFS_ERROR) << "extent 125 is not allocated";
    char buffer[64];
    std::uint32_t length = sizeof buffer;
    EXPECT_EQ(jfs::Read(image.context(), 5000, 0, buffer, &length), JTE_INODE_NOT_FOUND);
    EXPECT_EQ(length, 0u);
    std::uint64_t blocks = 0;
    EXPECT_EQ(CopyOut(image.context(), 4000, blocks), JTE_INODE_NOT_FOUND);
    std::uint32_t count = 16;
    FileEntry entries[16];
    // Running past the end of the map is the normal end of a scan, so the code is 0 and just the
    // count tells that nothing was found.
    EXPECT_EQ(jfs::Find(image.context(), entries, 5000, &count, 0), 0u);
    EXPECT_EQ(count, 0u) << "a scan beyond the inode map finds nothing";
}

// A run of IAG lookups answers a key within the extent its last search ended in from that
// extent: it must answer as a lookup of its own would, at the extent's last key, past it,
// and back inside it after a miss.
TEST_F(Damaged, IagLookupsOfARunAnswerAsSingleLookups) {
    MemoryVolume image = Load();
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
    // The map's one extent (blocks 0 and 1: the control page and IAG 0) said to run on for
    // 40 blocks, so that IAGs 0 to 38 are placed.
    constexpr std::uint64_t kFirstExtentLength = jfs::kFilesetInodeAt + jfs::Dinode::kTreeRootAt + 2 * 16 + 8;
    // Makes sure the offset really hits the low byte of the extent's length before it is
    // overwritten. A length of 40 still fits in that one byte.
    ASSERT_EQ(image.get<std::uint8_t>(kFirstExtentLength), 2u);
    image.put<std::uint8_t>(kFirstExtentLength, 40);
    std::vector<std::uint32_t> iags;
    for (std::uint32_t iag = 0; iag < 45; ++iag) iags.push_back(iag);
    // After the rising run ended in misses, 10 goes back inside the extent, 38 is its last key, 39
    // is just past it, and 0 returns to its start.
    iags.insert(iags.end(), {10, 38, 39, 0});
    // This one locator serves the whole list and so carries its state from key to key, while
    // LocateIag starts anew for each.
    jfs::IagLocator run(image.context());
    for (std::uint32_t iag : iags) {
        std::uint64_t fromRun = 0;
        std::uint64_t alone = 0;
        const std::uint32_t code = run.locate(iag, fromRun);
        EXPECT_EQ(code, jfs::LocateIag(image.context(), iag, alone)) << iag;
        // Compared after misses too: both start at 0, so a failed lookup in a run must not leave
        // behind an address that a single lookup would not give.
        EXPECT_EQ(fromRun, alone) << iag;
        // Block 0 is the control page and page n sits in block n + 1, so 40 blocks place pages 0
        // to 38.
        EXPECT_EQ(code == 0, iag < 39) << iag;
    }
}

// A scan steps over the inode extents a map page does not describe, and over those only.
TEST_F(Damaged, ScanStepsOverUndescribedExtentsOnly) {
    MemoryVolume image = Load();
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
    // Collects a whole scan in batches of 16. Find overwrites count with the number found, so it
    // is set again before each call; a full batch means there may be more, and the next one starts
    // just after the last inode found. A batch of fewer than 16 is the last.
    auto scan = [&image] {
        std::vector<std::uint32_t> inodes;
        FileEntry entries[16];
        for (std::uint32_t start = 3, count = 16; count == 16; start = inodes.back() + 1) {
            count = 16;
            EXPECT_EQ(jfs::Find(image.context(), entries, start, &count, 1), 0u);
            for (std::uint32_t i = 0; i < count; ++i) inodes.push_back(entries[i].inode);
        }
        return inodes;
    };
    // The expectation comes from a scan of the undamaged image, less the inodes about to lose
    // their extents, so it has to be made before the patch.
    std::vector<std::uint32_t> expected;
    for (std::uint32_t inode : scan())
        if (inode < 32 || inode >= 96) expected.push_back(inode);
    ASSERT_GT(expected.size(), 300u);
    std::uint64_t iag = 0;
    ASSERT_EQ(jfs::LocateIag(image.context(), 0, iag), 0u);
    // Extent 1 holds inodes 32 to 63 and extent 2 holds 64 to 95. The extents behind them stay
    // described, so a scan that stopped at the first empty descriptor would come up short.
    for (std::uint64_t extent : {1, 2})  // inodes 32 to 95
        image.put<std::uint64_t>(iag + jfs::Iag::kInodeExtentsAt + jfs::Iag::kExtentDescriptorSize * extent, 0);
    EXPECT_EQ(scan(), expected);
}

// Each case damages one inode and then reads it in two ways, as a whole copy and as a range, since
// the two may answer with different codes. In the patches d is the inode record: the size is at
// byte 24 and the extent tree root at 224, with its next index at 18 and its first extent at 32.
TEST_F(Damaged, FileDataCases) {
    struct Case {
        const char* what;
        const char* path;
        std::function<void(MemoryVolume&, std::uint64_t dinode)> patch;
        std::uint32_t copyCode;
        // Follows the extent tree, while the bytes follow the size. With a size of 4096 over a
        // tree that holds two blocks, the copy counts 2 blocks but writes 4096 bytes.
        std::uint64_t copyBlocks;
        std::uint64_t copyBytes;
        std::uint32_t readLength;  // of a 4096-byte read at offset 0
        std::uint32_t readCode;    // never 0 when fewer bytes than asked come back
    } cases[] = {
        {"first extent at block 5", "/sizes/size-10000.bin",
         [](MemoryVolume& v, std::uint64_t d) { v.put<std::uint32_t>(d + 224 + 32 + 12, 5); }, JTE_FILE_OVERWRITTEN,
         0, 0, 0, JTE_FILE_OVERWRITTEN},
        {"size past block 2^40", "/sizes/size-10000.bin",
         [](MemoryVolume& v, std::uint64_t d) { v.put<std::uint64_t>(d + 24, (std::uint64_t{1} << 52) + 1); },
         JTE_SIZE_IMPOSSIBLE, 0, 0, 0, JTE_SIZE_IMPOSSIBLE},
        {"size 2^63 - 1", "/sizes/size-10000.bin",
         [](MemoryVolume& v, std::uint64_t d) { v.put<std::uint64_t>(d + 24, 0x7FFFFFFFFFFFFFFFull); },
         JTE_SIZE_IMPOSSIBLE, 0, 0, 0, JTE_SIZE_IMPOSSIBLE},
        {"root next index beyond its slots", "/sizes/size-10000.bin",
         [](MemoryVolume& v, std::uint64_t d) { v.put<std::uint16_t>(d + 224 + 18, 300); }, JTE_FILE_OVERWRITTEN, 0,
         0, 0, JTE_FILE_OVERWRITTEN},
        {"size a whole block, tree holds two", "/sizes/size-04097.bin",
         [](MemoryVolume& v, std::uint64_t d) { v.put<std::uint64_t>(d + 24, 4096); }, 0, 2, 4096, 4096, 0},
        {"released root keeps its first block", "/sizes/size-10000.bin",
         [](MemoryVolume& v, std::uint64_t d) { v.put<std::uint16_t>(d + 224 + 18, 2); }, 0, 1, 4096, 4096, 0},
        {"released root without an address", "/sizes/size-10000.bin",
         [](MemoryVolume& v, std::uint64_t d) {
             // The first two slots of the root belong to its header, so a next index of 2 means
             // that no extent is in use. The old first extent is still in its slot, and in the
             // case before this one that is enough to recover a block.
             v.put<std::uint16_t>(d + 224 + 18, 2);
             // The block address has 40 bits: the high byte at 11 and the low 32 bits at 12. Both
             // are cleared, so that nothing is left to recover from.
             v.put<std::uint8_t>(d + 224 + 32 + 11, 0);
             v.put<std::uint32_t>(d + 224 + 32 + 12, 0);
         },
         JTE_UNABLE, 0, 0, 0, JTE_UNABLE},
        {"extent page that points at itself", "/frag/a.bin",
         [](MemoryVolume& v, std::uint64_t d) {
             // The file is fragmented enough for its root to point to a tree page, not to data, so
             // this address is that of a page.
             std::uint64_t child = v.get<std::uint32_t>(d + 224 + 32 + 12);
             std::uint64_t page = child * 4096;
             // The page now calls itself internal and its first entry names its own block. A
             // descent without a limit would go round here for ever.
             v.put<std::uint8_t>(page + 16, jfs::XtreeNode::kInternal);
             v.put<std::uint8_t>(page + 32 + 11, 0);
             v.put<std::uint32_t>(page + 32 + 12, static_cast<std::uint32_t>(child));
         },
         JTE_FILE_OVERWRITTEN, 0, 0, 0, JTE_JFS_ERROR},
    };
    for (const Case& c : cases) {
        MemoryVolume image = Load();
        ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
        std::uint32_t inode = InodeOf(c.path);
        // The patch comes after the open, as the address of the inode is found through the opened
        // volume.
        c.patch(image, DinodeAt(image, inode));
        // A value that no case expects, so a copy that fails without setting the count is noticed.
        std::uint64_t blocks = 99;
        std::string bytes;
        EXPECT_EQ(CopyOut(image.context(), inode, blocks, &bytes), c.copyCode) << c.what;
        EXPECT_EQ(blocks, c.copyBlocks) << c.what;
        EXPECT_EQ(bytes.size(), c.copyBytes) << c.what;
        std::vector<std::uint8_t> buffer(4096);
        std::uint32_t length = 4096;
        std::uint32_t code = jfs::Read(image.context(), inode, 0, buffer.data(), &length);
        EXPECT_EQ(length, c.readLength) << c.what;
        EXPECT_EQ(code, c.readCode) << c.what;
    }
}

// The largest size an extent tree can reach (block 2^40 of 4096 bytes) is still read.
TEST_F(Damaged, SizeAtTheLastBlockAnExtentCanReachIsRead) {
    MemoryVolume image = Load();
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
    const std::uint32_t inode = InodeOf("/sizes/size-10000.bin");
    // 2^52 bytes are 2^40 blocks of 4096, and one byte more is the impossible size tried in
    // FileDataCases. The range read asks for the first block alone, so the rest of the claimed
    // size does not matter.
    image.put<std::uint64_t>(DinodeAt(image, inode) + 24, std::uint64_t{1} << 52);
    std::vector<std::uint8_t> buffer(4096);
    std::uint32_t length = 4096;
    EXPECT_EQ(jfs::Read(image.context(), inode, 0, buffer.data(), &length), 0u);
    EXPECT_EQ(length, 4096u);
}

TEST_F(Damaged, ReleasedRootDeliversItsOneBlockForAnyOffset) {
    MemoryVolume image = Load();
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
    std::uint32_t inode = InodeOf("/sizes/size-10000.bin");
    // The bytes of block 0 are read before the patch, as the reference for what the released root
    // must give.
    std::vector<std::uint8_t> first(4096), later(100);
    std::uint32_t length = 4096;
    ASSERT_EQ(jfs::Read(image.context(), inode, 0, first.data(), &length), 0u);
    // Next index 2 leaves the root without extents in use, while the first one can still be read
    // in its slot.
    image.put<std::uint16_t>(DinodeAt(image, inode) + 224 + 18, 2);
    // The reader keeps what it read of an open volume: a patched one is opened again.
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
    length = 100;
    ASSERT_EQ(jfs::Read(image.context(), inode, 6000, later.data(), &length), 0u);
    EXPECT_EQ(length, 100u);
    // Offset 6000 lies in block 1, at byte 6000 - 4096 = 1904 of it. Just block 0 is still held,
    // so its bytes 1904 to 2003 come back.
    EXPECT_TRUE(std::equal(later.begin(), later.end(), first.begin() + 6000 - 4096))
        << "the block held is delivered in place of the one asked for";
}

// The patches hit the first leaf of /wide, a directory large enough to have several. A leaf is
// made of 128 slots of 32 bytes; its header has the next sibling's block at byte 0, the entry
// count at 17 and the slot of the sorted table at 21.
TEST_F(Damaged, DirectoryCases) {
    struct Case {
        const char* what;
        std::function<void(MemoryVolume&, std::uint64_t leafPage)> patch;
        std::uint32_t code;
        // Whether entries come back in spite of the damage: those of a leaf already read are kept
        // when the step to the next one fails.
        bool someListed;
    } cases[] = {
        {"leaf page whose next sibling is itself",
         [](MemoryVolume& v, std::uint64_t page) { v.put<std::uint64_t>(page, page / 4096); }, JTE_JFS_ERROR, true},
        {"sorted table names no slot of the page",
         [](MemoryVolume& v, std::uint64_t page) {
             // The sorted table holds one slot number per byte. 0xF0 is 240, or -16 as a signed
             // byte, and either way not one of the slots 0 to 127.
             std::uint64_t table = page + 32 * v.get<std::uint8_t>(page + 21);
             v.put<std::uint8_t>(table, 0xF0);
         },
         JTE_JFS_ERROR, false},
        {"sorted table runs off the page",
         [](MemoryVolume& v, std::uint64_t page) {
             // A table in slot 127 starts at byte 127 * 32 = 4064 and has 32 bytes before the page
             // ends, but 200 entries are claimed.
             v.put<std::uint8_t>(page + 21, 127);
             v.put<std::uint8_t>(page + 17, 200);
         },
         JTE_JFS_ERROR, false},
        {"name chain that loops on itself",
         [](MemoryVolume& v, std::uint64_t page) {
             // Slot 0 is the header, so the search starts at 1. It looks for an entry whose name
             // is long enough to go on in another slot: the number of that slot is at byte 4 and
             // the name length at byte 5.
             for (int slot = 1; slot < 128; ++slot) {
                 std::uint64_t at = page + 32 * slot;
                 std::int8_t next = static_cast<std::int8_t>(v.get<std::uint8_t>(at + 4));
                 if (v.get<std::uint8_t>(at + 5) > 13 && next > 0) {
                     // A continuation slot keeps the number of the next one in its first byte, so
                     // this one now follows itself. The claimed length of 255 keeps a reader that
                     // counts characters in the loop for longer.
                     v.put<std::uint8_t>(page + 32 * next, static_cast<std::uint8_t>(next));
                     v.put<std::uint8_t>(at + 5, 255);  // and claims a name far longer
                     return;
                 }
             }
         },
         0, true},
    };
    for (const Case& c : cases) {
        MemoryVolume image = Load();
        ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
        std::uint32_t wide = InodeOf("/wide");
        // The helper gives a block number, while the patches work with byte offsets.
        c.patch(image, LeftmostLeafBlock(image, DinodeAt(image, wide)) * 4096);
        std::vector<FileEntry> entries(1000);
        std::uint32_t count = 1000;
        EXPECT_EQ(jfs::ReadDir(image.context(), entries.data(), wide, &count, 0, 1), c.code) << c.what;
        EXPECT_EQ(count > 0, c.someListed) << c.what;
        // A listing caught in a loop would fill the buffer, so a count below its size shows that
        // the walk came to an end by itself.
        EXPECT_LT(count, 1000u) << c.what;
    }
}

// Calls that do not fit the kind of inode, followed by descriptors that contradict their inode. A
// refused read or listing sets its length or count to 0, so a caller that looks at the number
// alone does not take old buffer contents for data.
TEST_F(Damaged, WrongKindsAndDescriptors) {
    MemoryVolume image = Load();
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
    std::uint32_t file = InodeOf("/sizes/size-00001.bin");
    std::uint32_t directory = InodeOf("/sizes");
    std::uint32_t withEa = InodeOf("/ea/inline.txt");
    // Larger than both attribute sizes claimed below, 200 and 70000.
    std::vector<std::uint8_t> buffer(128 * 1024);
    std::uint32_t length = 10;
    std::uint32_t count = 4;
    FileEntry entries[4];
    std::uint64_t blocks = 0;
    EXPECT_EQ(jfs::Read(image.context(), directory, 0, buffer.data(), &length), JTE_INTERNAL_ERROR);
    EXPECT_EQ(length, 0u);
    // The copy gives a directory the same answer as an inode that does not exist, unlike the range
    // read above.
    EXPECT_EQ(CopyOut(image.context(), directory, blocks), JTE_INODE_NOT_FOUND);
    EXPECT_EQ(jfs::ReadDir(image.context(), entries, file, &count, 0, 1), JTE_INTERNAL_ERROR);
    EXPECT_EQ(count, 0u);

    std::uint64_t ea = DinodeAt(image, withEa);
    // The attribute descriptor starts at byte 104 of the inode and has its size 4 bytes in.
    image.put<std::uint32_t>(ea + 108, 200);  // inline, but larger than the inline area
    EXPECT_EQ(jfs::ReadEA(image.context(), withEa, buffer.data()), JTE_FILE_OVERWRITTEN);
    image.put<std::uint32_t>(ea + 108, 70000);
    EXPECT_EQ(jfs::ReadEA(image.context(), withEa, buffer.data()), JTE_FILE_OVERWRITTEN);

    // Byte 8 of the record is the inode's own number, which the reader compares with the one asked
    // for to notice a slot in other use.
    std::uint64_t dinode = DinodeAt(image, file);
    image.put<std::uint32_t>(dinode + 8, file + 1);  // the slot now holds another inode
    length = 10;
    EXPECT_EQ(jfs::Read(image.context(), file, 0, buffer.data(), &length), JTE_FILE_OVERWRITTEN);
    // Unlike the read of a directory, this refusal leaves the caller's length as it was.
    EXPECT_EQ(length, 10u) << "length untouched";
}

// The flags are set before the calls, so neither call may clear its flag on entry. Copy and scan
// have one flag each, and a stopped call reports that nothing was delivered.
TEST_F(Damaged, CancelFlagsStopScanAndCopy) {
    MemoryVolume image = Load();
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
    image.context()->copyCancel = 1;
    std::uint64_t blocks = 0;
    EXPECT_EQ(CopyOut(image.context(), InodeOf("/big/few-mib.bin"), blocks), JTE_CANCELLED);
    EXPECT_EQ(blocks, 0u);
    image.context()->scanCancel = 1;
    FileEntry entries[16];
    std::uint32_t count = 16;
    EXPECT_EQ(jfs::Find(image.context(), entries, 2, &count, 1), JTE_CANCELLED);
    EXPECT_EQ(count, 0u);
}

namespace {

// Dinode fields the read-failure cases aim at.
constexpr std::uint64_t kFirstXadAt = jfs::Dinode::kTreeRootAt + 32;  // entry 2 of the xtree root
// The descriptor starts at byte 104 of the inode and its extent 8 bytes into it.
constexpr std::uint64_t kEaExtentAt = 104 + 8;                        // extent of the EA descriptor

// The 40-bit block address of the xad at `at`.
std::uint64_t BlockOfXad(MemoryVolume& v, std::uint64_t at) {
    // The high byte supplies bits 32 to 39: a byte of 1 with low bits of 5 gives block 4294967301.
    return std::uint64_t{v.get<std::uint8_t>(at + 11)} << 32 | v.get<std::uint32_t>(at + 12);
}

}  // namespace

// Each structure the reader reaches, with the read that covers it failing (code 23) or
// coming up short at it (the device layer then answers 87).
TEST_F(Damaged, ReadFailures) {
    // One value per reader call under test; the switch below makes the call and decides what
    // counts as delivered.
    enum class Op { Open, ListRoot, ListWide, Read, Copy, CopyFragmented, Scan, ReadEA };
    const char* const kFile = "/sizes/size-10000.bin";
    const char* const kFragmented = "/frag/a.bin";
    struct Case {
        const char* what;
        // Gives the byte offsets whose reads are to fail. It runs on the image before the failures
        // are set, as it has to read the volume itself to find them.
        std::function<std::vector<std::uint64_t>(MemoryVolume&)> where;
        bool shorten;
        Op op;
        std::uint32_t code;
        bool someDelivered;  // entries listed or found, bytes read or copied
        // The exact diagnostics, so an empty string also demands that the reader stays silent.
        std::string message;
    };
    auto dinodeOf = [this](const char* path) {
        return [this, path](MemoryVolume& v) { return std::vector<std::uint64_t>{DinodeAt(v, InodeOf(path))}; };
    };
    // The block named by the first extent in the root. For the fragmented file that block is a
    // page of the extent tree, which is why the same helper also serves the tree page case.
    auto firstDataBlockOf = [this](const char* path) {
        return [this, path](MemoryVolume& v) {
            std::uint64_t d = DinodeAt(v, InodeOf(path));
            return std::vector<std::uint64_t>{BlockOfXad(v, d + kFirstXadAt) * 4096};
        };
    };
    // This extent is packed differently from those of the tree: the high address byte is at 3 and
    // the low 32 bits at 4, in place of 11 and 12.
    auto eaExtentOf = [this](const char* path) {
        return [this, path](MemoryVolume& v) {
            std::uint64_t d = DinodeAt(v, InodeOf(path));
            return std::vector<std::uint64_t>{(std::uint64_t{v.get<std::uint8_t>(d + kEaExtentAt + 3)} << 32 |
                                               v.get<std::uint32_t>(d + kEaExtentAt + 4)) *
                                              4096};
        };
    };
    // 0 picks the first leaf and 1 the next one, whose block number is in the first 8 bytes of the
    // first leaf.
    auto wideLeaf = [this](int which) {
        return [this, which](MemoryVolume& v) {
            std::uint64_t page = LeftmostLeafBlock(v, DinodeAt(v, InodeOf("/wide"))) * 4096;
            if (which == 1) page = v.get<std::uint64_t>(page) * 4096;
            return std::vector<std::uint64_t>{page};
        };
    };
    auto at = [](std::vector<std::uint64_t> offsets) { return [offsets](MemoryVolume&) { return offsets; }; };
    const Case cases[] = {
        {"primary superblock", at({0x8000}), false, Op::Open, 0, true, "Error reading primary superblock rc=23\n"},
        {"primary superblock short", at({0x8000}), true, Op::Open, 0, true, "Error reading primary superblock rc=87\n"},
        {"both superblocks", at({0x8000, 0xF000}), false, Op::Open, ERROR_NOT_DOS_DISK, false,
         "Error reading primary superblock rc=23\nError reading secondary superblock rc=23\n"},
        {"fileset inode", at({0xB000 + 16 * 512}), false, Op::ListRoot, JTE_INODE_NOT_FOUND, false, ""},
        {"root directory inode", dinodeOf("/"), false, Op::ListRoot, JTE_INODE_NOT_FOUND, false, ""},
        {"leftmost leaf of a directory", wideLeaf(0), false, Op::ListWide, JTE_DIRECTORY_INCOMPLETE, false, ""},
        {"second leaf of a directory", wideLeaf(1), false, Op::ListWide, JTE_DIRECTORY_INCOMPLETE, true, ""},
        {"second leaf of a directory short", wideLeaf(1), true, Op::ListWide, JTE_DIRECTORY_INCOMPLETE, true,
         ""},
        {"root inode for the scan", dinodeOf("/"), false, Op::Scan, JTE_INODE_NOT_FOUND, false, ""},
        {"an inode extent met by the scan", dinodeOf("/big"), false, Op::Scan, 0, true, ""},
        {"a file's first data block", firstDataBlockOf(kFile), false, Op::Copy, 23, false, ""},
        {"a file's first data block short", firstDataBlockOf(kFile), true, Op::Copy, 87, false, ""},
        {"a file's first data block read by range", firstDataBlockOf(kFile), false, Op::Read, 23, false, ""},
        {"a file's inode", dinodeOf(kFile), false, Op::Copy, JTE_INODE_NOT_FOUND, false, ""},
        {"a page of a file's extent tree", firstDataBlockOf(kFragmented), false, Op::CopyFragmented,
         JTE_FILE_OVERWRITTEN, false, ""},
        {"the extent of a file's attributes", eaExtentOf("/ea/extent.txt"), false, Op::ReadEA, 23, false, ""},
    };
    for (const Case& c : cases) {
        MemoryVolume image = Load();
        // For the Open cases the open is itself the call under test, so it has to wait until the
        // failures are in place.
        if (c.op != Op::Open) {
            ASSERT_EQ(jfs::Open(image.context(), {}), 0u) << c.what;
        }
        for (std::uint64_t offset : c.where(image)) {
            if (c.shorten) image.shortenAt(offset);
            else image.failAt(offset);
        }
        captured.clear();
        std::uint32_t code = 0;
        bool delivered = false;
        std::vector<FileEntry> entries(1000);
        std::uint32_t count = 1000;
        switch (c.op) {
        case Op::Open:
            code = jfs::Open(image.context(), {});
            // An open delivers no bytes, so a block size in the context stands for success.
            delivered = image.context()->blockSize != 0;
            break;
        case Op::ListRoot:
        case Op::ListWide:
            code = jfs::ReadDir(image.context(), entries.data(), c.op == Op::ListRoot ? 2 : InodeOf("/wide"), &count, 0,
                                1);
            delivered = count > 0;
            break;
        case Op::Scan:
            code = jfs::Find(image.context(), entries.data(), 2, &count, 1);
            delivered = count > 0;
            // A count below the buffer size means the scan reached its end in this one call and
            // did not just run out of room.
            EXPECT_LT(count, 1000u) << c.what;
            break;
        case Op::Read: {
            // Two blocks are asked for and the first is the bad one, so nothing may be delivered.
            std::vector<char> buffer(8192);
            std::uint32_t length = 8192;
            code = jfs::Read(image.context(), InodeOf(kFile), 0, buffer.data(), &length);
            delivered = length > 0;
            break;
        }
        case Op::Copy:
        case Op::CopyFragmented: {
            std::uint64_t blocks = 0;
            std::string bytes;
            code = CopyOut(image.context(), InodeOf(c.op == Op::Copy ? kFile : kFragmented), blocks, &bytes);
            delivered = !bytes.empty();
            break;
        }
        case Op::ReadEA: {
            std::vector<std::uint8_t> buffer(70000);
            code = jfs::ReadEA(image.context(), InodeOf("/ea/extent.txt"), buffer.data());
            // ReadEA gives back no length, which leaves its code as the sign of delivery.
            delivered = code == 0;
            break;
        }
        }
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(delivered, c.someDelivered) << c.what;
        EXPECT_EQ(captured, c.message) << c.what;
    }
}

// Holes of a copy, the tail hole included, stay holes in a regular file, so a size a
// damaged inode lies about costs no space; a pipe gets zeros; zeros also replace what a
// file already held where a hole lands on it. JFSRead gives zeros past the last extent.
TEST_F(Damaged, HolesOfACopyStayHolesInARegularFile) {
    MemoryVolume image = Load();
    const std::uint32_t inode = InodeOf("/sizes/size-10000.bin");
    const std::string original = OpenAndCopy(image, inode);
    ASSERT_FALSE(original.empty());
    std::uint64_t blocks = 0;
    ASSERT_EQ(original.size(), 10000u);
    const std::uint64_t dinode = DinodeAt(image, inode);

    // 2^40 bytes on an inode that has 10000 bytes of data, so nearly the whole file is one tail
    // hole.
    const std::uint64_t terabyte = std::uint64_t{1} << 40;
    image.put<std::uint64_t>(dinode + 24, terabyte);
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);  // the patched volume afresh
    platform::EventSemaphore progress;
    int fd = memfd_create("copy", MFD_CLOEXEC);
    // Should the zeros be written after all, the copy is cancelled before they fill memory.
    std::atomic<bool> done{false};
    // Looks at the space the file takes each millisecond and cancels the copy once it reaches 64
    // MiB; st_blocks counts units of 512 bytes. It also sets the cancel flag when it ends because
    // the copy is done.
    std::thread watchdog([&] {
        struct stat now {};
        while (!done && fstat(fd, &now) == 0 && now.st_blocks * 512 < (64 << 20))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        image.context()->copyCancel = 1;
    });
    std::uint32_t code = jfs::ReadAll(image.context(), progress.handle(), static_cast<std::uint32_t>(fd), inode, &blocks);
    // The order matters: the flag ends the watchdog, the join waits for its last store to
    // copyCancel, and then the cancel is taken back for the copies that follow. The check of the
    // code comes after the join, because leaving the test with the thread still joinable would end
    // the program.
    done = true;
    watchdog.join();
    image.context()->copyCancel = 0;
    ASSERT_EQ(code, 0u);
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(info.st_size), terabyte);
    EXPECT_LT(info.st_blocks * 512, 1 << 20) << "the hole takes no space";
    // 2^40 / 4096 = 268435456 blocks, as holes count like data.
    EXPECT_EQ(blocks, terabyte / 4096);
    std::uint32_t posts = 0;
    progress.reset(posts);
    EXPECT_EQ(posts, static_cast<std::uint32_t>(terabyte / 4096)) << "one post per block, holes included";
    // Filled with a byte other than zero, so the zeros compared below must have come from the
    // file. The data ends inside the third block, at 10000 of 12288, and the last 2288 bytes must
    // not show what the block holds on the volume behind the end of the file.
    std::string head(12288, '\x7F');
    ASSERT_EQ(pread(fd, head.data(), head.size(), 0), 12288);
    EXPECT_EQ(head, original + std::string(12288 - 10000, '\0'));
    close(fd);

    // 22293 bytes: the data ends in block 2, blocks 3 and 4 are whole holes, and block 5 is a hole
    // of 1813 bytes, so a partial last block is covered too.
    const std::uint64_t size = 10000 + 3 * 4096 + 5;
    const std::string expected = original + std::string(size - 10000, '\0');
    image.put<std::uint64_t>(dinode + 24, size);
    ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Nobody reads the pipe while the copy writes. That works because the 22293 bytes fit in the
    // buffer Linux gives a pipe, and a much larger size would block here.
    ASSERT_EQ(jfs::ReadAll(image.context(), 0, static_cast<std::uint32_t>(ends[1]), inode, &blocks), 0u);
    close(ends[1]);
    // One byte more than expected is asked for, so a copy that wrote too much would show.
    std::string piped(size + 1, '\x7F');
    EXPECT_EQ(read(ends[0], piped.data(), piped.size()), static_cast<ssize_t>(size));
    piped.resize(size);
    EXPECT_EQ(piped, expected) << "a pipe gets the zeros";
    close(ends[0]);

    fd = memfd_create("copy", MFD_CLOEXEC);
    // The file is longer than the copy and already has contents, so a hole that was merely skipped
    // would leave 0x55 bytes in view.
    std::string filler(40000, '\x55');
    ASSERT_EQ(write(fd, filler.data(), filler.size()), 40000);
    // The copy starts at the descriptor's position, not at the start of the file, and must leave
    // the position right behind its last byte, even though it ends in a hole.
    ASSERT_EQ(lseek(fd, 100, SEEK_SET), 100);
    ASSERT_EQ(jfs::ReadAll(image.context(), 0, static_cast<std::uint32_t>(fd), inode, &blocks), 0u);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(100 + size));
    std::string copied(40000, '\x7F');
    ASSERT_EQ(pread(fd, copied.data(), copied.size(), 0), 40000);
    EXPECT_EQ(copied, filler.substr(0, 100) + expected + filler.substr(100 + size))
        << "a hole over bytes the file held reads as zeros";
    close(fd);

    fd = memfd_create("copy", MFD_CLOEXEC);
    ASSERT_EQ(write(fd, filler.data(), 100), 100);
    // With O_APPEND a write goes to the end of the file whatever the position is, so seeking over
    // a hole would not make room for it.
    ASSERT_EQ(fcntl(fd, F_SETFL, O_APPEND), 0);
    ASSERT_EQ(jfs::ReadAll(image.context(), 0, static_cast<std::uint32_t>(fd), inode, &blocks), 0u);
    // Room for one byte more than expected, so that the count from pread also shows a file that
    // became too long.
    copied.assign(100 + size + 1, '\x7F');
    ASSERT_EQ(pread(fd, copied.data(), copied.size(), 0), static_cast<ssize_t>(100 + size));
    copied.resize(100 + size);
    EXPECT_EQ(copied, filler.substr(0, 100) + expected) << "a file open for appending gets the zeros";
    close(fd);

    // Offset 10000 starts in the last data block and runs into the hole, 12288 is the first byte
    // past the last extent, and 15000 starts in the middle of a hole block. At least 7293 bytes
    // remain after each, so all three reads get their full 4096.
    for (std::uint64_t offset : {std::uint64_t{10000}, std::uint64_t{12288}, std::uint64_t{15000}}) {
        std::string bytes(4096, '\x7F');
        std::uint32_t length = 4096;
        EXPECT_EQ(jfs::Read(image.context(), inode, offset, bytes.data(), &length), 0u) << offset;
        ASSERT_EQ(length, std::min<std::uint64_t>(4096, size - offset)) << offset;
        EXPECT_EQ(bytes.substr(0, length), expected.substr(offset, length)) << offset;
    }
}

// A block that cannot be read ends a copy with its code, after every block read before
// it went out; the count says how far the copy got.
TEST_F(Damaged, FailedCopyKeepsTheBlocksReadBeforeTheBadOne) {
    MemoryVolume image = Load();
    const std::uint32_t inode = InodeOf("/big/few-mib.bin");
    const std::string original = OpenAndCopy(image, inode);
    ASSERT_FALSE(original.empty());
    std::uint64_t blocks = 0;
    const std::uint64_t dinode = DinodeAt(image, inode);
    // The low 24 bits are the extent's length; the byte above them belongs to the block address. A
    // single extent this long puts file block 10 at volume block first + 10.
    ASSERT_GT(image.get<std::uint32_t>(dinode + 224 + 32 + 8) & 0xFFFFFF, 20u) << "a first extent of 20 blocks";
    std::uint64_t first = image.get<std::uint32_t>(dinode + 224 + 32 + 12);
    // The failing place is 512 bytes into block 10, not at its start, so a read has to cover it to
    // fail.
    image.failReadsOf((first + 10) * 4096 + 512);
    std::string bytes;
    EXPECT_EQ(CopyOut(image.context(), inode, blocks, &bytes), 23u);
    // Blocks 0 to 9 went out, which is 40960 bytes, though the bad block lies in the same extent.
    EXPECT_EQ(blocks, 10u);
    EXPECT_EQ(bytes, original.substr(0, 10 * 4096));

    // The progress semaphore hears of a block once it was read: the bad one adds nothing.
    platform::EventSemaphore progress;
    int fd = memfd_create("copy", MFD_CLOEXEC);
    EXPECT_EQ(jfs::ReadAll(image.context(), progress.handle(), static_cast<std::uint32_t>(fd), inode, &blocks), 23u);
    close(fd);
    std::uint32_t posts = 0;
    progress.reset(posts);
    EXPECT_EQ(posts, 10u);
}

// A range read meets a bad block in one of its 256-block requests: the run is read again
// block by block, the bytes before the bad block are delivered with the device's code,
// and a read that starts after the bad block does not meet it.
TEST_F(Damaged, RangeReadKeepsTheBlocksBeforeTheBadOne) {
    MemoryVolume image = Load();
    const std::uint32_t inode = InodeOf("/big/few-mib.bin");
    const std::string original = OpenAndCopy(image, inode);
    // 600 blocks reach past the second request of 256, so there is good data on both sides of each
    // bad block.
    ASSERT_GE(original.size(), 600u * 4096);
    const std::uint64_t dinode = DinodeAt(image, inode);
    ASSERT_GE(image.get<std::uint32_t>(dinode + kFirstXadAt + 8) & 0xFFFFFF, 600u) << "a first extent of 600 blocks";
    const std::uint64_t first = BlockOfXad(image, dinode + kFirstXadAt);
    struct Case {
        const char* what;
        std::uint32_t badBlock;  // file block; the second request covers blocks 256 to 511
    } cases[] = {{"first block of a run", 256}, {"middle block of a run", 300}, {"last block of a run", 511}};
    for (const Case& c : cases) {
        // Moves the failing place for each case: the read with block 511 bad gets past blocks 256
        // and 300 again.
        image.failReadsOf((first + c.badBlock) * 4096 + 512);
        std::string bytes(original.size(), '\0');
        std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
        EXPECT_EQ(jfs::Read(image.context(), inode, 0, bytes.data(), &length), 23u) << c.what;
        // For bad block 300 that is 300 * 4096 = 1228800 bytes: the whole first request and the 44
        // good blocks of the second.
        ASSERT_EQ(length, c.badBlock * 4096u) << c.what;
        EXPECT_EQ(bytes.substr(0, length), original.substr(0, length)) << c.what;

        // Starts 100 bytes into the block after the bad one, so the 12288 bytes touch four blocks.
        // For bad block 511 these are 512 to 515, still within the 600 checked above.
        const std::uint64_t after = std::uint64_t{c.badBlock + 1} * 4096 + 100;
        length = 3 * 4096;
        EXPECT_EQ(jfs::Read(image.context(), inode, after, bytes.data(), &length), 0u) << c.what;
        ASSERT_EQ(length, 3u * 4096) << c.what;
        EXPECT_EQ(bytes.substr(0, length), original.substr(after, length)) << c.what;

        length = 4096;  // from inside the bad block: nothing can be delivered
        EXPECT_EQ(jfs::Read(image.context(), inode, std::uint64_t{c.badBlock} * 4096 + 10, bytes.data(), &length),
                  23u)
            << c.what;
        EXPECT_EQ(length, 0u) << c.what;
    }
}
