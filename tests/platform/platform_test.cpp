// The platform layer: codes and texts, disk lists, the file-system query, semaphores.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "codes.h"
#include "diagnostics.h"
#include "result_codes.h"
#include "disks.h"
#include "fs_query.h"
#include "memory.h"
#include "semaphores.h"
#include "test_support.h"
#include "unicode_conversion.h"
#include "worker_thread.h"

using namespace platform;
using testing_support::ScopedEnv;
using testing_support::SmallVolume;

// Several errors share one code, such as EACCES, EPERM and EROFS on 5, so the mapping cannot be
// turned back into an errno.
TEST(Codes, ErrnoMapsOntoPlatformNumbers) {
    struct Case {
        int error;
        uint32_t code;
    } cases[] = {
        {0, 0},         {ENOENT, 2},   {ENOTDIR, 3},        {EACCES, 5},    {EPERM, 5},
        {EROFS, 5},     {EBADF, 6},    {ENOMEM, 8},         {ENOMEDIUM, 21}, {ENXIO, 21},
        {EIO, 23},      {EBUSY, 32},   {EINVAL, 87},        {ENOSPC, 112},  {ENAMETOOLONG, 123},
        {EILSEQ, 123},  {ELOOP, 31},
    };
    for (const Case& c : cases) EXPECT_EQ(CodeFromErrno(c.error), c.code) << c.error;
    // An error without a number of its own is remembered, so the original errno can still be
    // reported after the mapping.
    CodeFromErrno(ETIMEDOUT);
    EXPECT_EQ(LastUnmappedErrno(), ETIMEDOUT);
}

TEST(Codes, MessageTextsAreOneLineAndFallBackToTheNumber) {
    EXPECT_EQ(SystemMessageText(2), "The file cannot be found.");
    EXPECT_EQ(SystemMessageText(87), "A parameter is not valid.");
    // A code without a text gives "SYS" and the number, padded with zeros to four digits; 12345 is
    // longer and is kept whole.
    EXPECT_EQ(SystemMessageText(9), "SYS0009");
    EXPECT_EQ(SystemMessageText(12345), "SYS12345");
    EXPECT_EQ(SystemMessageText(JTE_DIRECTORY_INCOMPLETE),
              "The directory could not be read whole; some of its entries are missing.");
    std::string raw;
    ASSERT_TRUE(LookupSystemMessage(5, raw));
    EXPECT_NE(raw.find('\n'), std::string::npos) << "the table keeps the line ends that the text drops";
}

// A failed allocation must come back as nullptr here, not end the test process.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {
// Lives outside the tests because the sink gets just the text and has no place for a test's own
// data. Each test must clear it before use.
std::string captured;
// Appends, so a report that arrives in several pieces is still found whole.
void Capture(const char* text) { captured += text; }
}  // namespace

TEST(Memory, FailedAllocationIsReportedThroughTheSink) {
    DiagnosticSink previous = SetDiagnosticSink(Capture);
    captured.clear();
    // Half the address range cannot be allocated, so the failure does not depend on how much
    // memory the machine has.
    void* block = AllocBlock(SIZE_MAX / 2);
    // The old sink goes back before the checks, so that nothing after this point is caught by
    // mistake.
    SetDiagnosticSink(previous);
    EXPECT_EQ(block, nullptr);
    EXPECT_NE(captured.find("DosAllocMem error for"), std::string::npos);
    EXPECT_NE(captured.find("return code = 8"), std::string::npos);

    auto* zeroed = static_cast<unsigned char*>(AllocBlock(4096));
    ASSERT_NE(zeroed, nullptr);
    // The OR is 0 only if both bytes are, which checks the first and last byte of the block at
    // once.
    EXPECT_EQ(zeroed[0] | zeroed[4095], 0);
    FreeBlock(zeroed);
}

// Copy buffers start on a page boundary whatever the heap did before them.
TEST(Memory, PageBuffersStartOnAPageAndReportFailure) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    void* before = AllocBlock(16);  // a heap block at an odd place, as a process's first ones are
    // The sizes run from less than a page to 1 MiB, since small and large requests may be served
    // differently by the heap.
    for (std::size_t size : {std::size_t{512}, std::size_t{16384}, std::size_t{1} << 20}) {
        PageBuffer buffer(size);
        ASSERT_TRUE(buffer.ok()) << size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % page, 0u) << size;
        EXPECT_EQ(buffer.size(), size);
    }
    FreeBlock(before);

    DiagnosticSink previous = SetDiagnosticSink(Capture);
    captured.clear();
    // An empty buffer counts as not usable, just like one whose allocation failed. The failed one
    // also reports size 0, not the size that was asked for.
    PageBuffer empty(0);
    PageBuffer huge(SIZE_MAX / 2);
    SetDiagnosticSink(previous);
    EXPECT_FALSE(empty.ok());
    EXPECT_FALSE(huge.ok());
    EXPECT_EQ(huge.size(), 0u);
    EXPECT_NE(captured.find("return code = 8"), std::string::npos);
}

TEST(Disks, ListedImagesAreTheDisksInOrder) {
    {
        // Empty items, here between the double colon and after the last one, are skipped and do
        // not become disks.
        ScopedEnv disks("NALO_DISKS", "/a.img::/b.img:");
        EXPECT_EQ(PhysicalDiskPaths(), (std::vector<std::string>{"/a.img", "/b.img"}));
    }
    {
        // A variable that is set but empty means no disks at all.
        ScopedEnv disks("NALO_DISKS", "");
        EXPECT_TRUE(PhysicalDiskPaths().empty());
    }
}

// A digit at the end does not settle the matter: sda1 is a partition, but nvme0n1 is a whole disk
// and its partitions end in p and a number.
TEST(Disks, WholeDiskNames) {
    struct Case {
        const char* name;
        // Whether a loop device has a file behind it. It decides for loop3, which is offered with
        // one and left out without.
        bool backed;
        bool offered;
    } cases[] = {
        {"sda", false, true},        {"sda1", false, false},    {"vdb", false, true},
        {"xvda", false, true},       {"nvme0n1", false, true},  {"nvme0n1p2", false, false},
        {"mmcblk0", false, true},    {"mmcblk0p1", false, false}, {"mmcblk0boot0", false, false},
        {"loop3", true, true},       {"loop3", false, false},   {"ram0", false, false},
        {"dm-0", false, false},      {"sr0", false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOfferedDiskName(c.name, c.backed), c.offered) << c.name;
}

TEST(FileSystemQuery, MountinfoNamesTheMountedType) {
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 8:17 / /mnt/old rw - jfs /dev/sdb1 rw,iocharset=utf8\n"
        "31 22 8:18 / /mnt/win rw - fuseblk /dev/sdb2 rw\n"
        "32 22 0:52 / /net rw - nfs4 server:/export rw\n";
    // The device is looked up by the major:minor pair in the third field. The type follows the
    // lone hyphen, because the number of optional fields before it varies: the first line has
    // "shared:1", the others have none.
    EXPECT_EQ(MountedTypeOf(mountinfo, 8, 17), "jfs");
    EXPECT_EQ(MountedTypeOf(mountinfo, 8, 18), "fuseblk");
    EXPECT_EQ(MountedTypeOf(mountinfo, 0, 52), "nfs4");
    EXPECT_EQ(MountedTypeOf(mountinfo, 8, 2), "");
    // The kernel's two names for NTFS become one, while other types are just put in capitals.
    EXPECT_EQ(NormalizeFileSystemName("ntfs3"), "NTFS");
    EXPECT_EQ(NormalizeFileSystemName("ntfs"), "NTFS");
    EXPECT_EQ(NormalizeFileSystemName("jfs"), "JFS");
    EXPECT_EQ(NormalizeFileSystemName("vfat"), "VFAT");
}

namespace {

// One line of a fake /sys tree.
void WriteSysLine(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text << "\n";
}

}  // namespace

// A partition of a disk image is mounted through a loop device: over the partition
// alone (an offset), or over the whole image with the partition found by its start.
TEST(FileSystemQuery, MountedPartitionsOfADiskImage) {
    testing_support::TempDir dir;
    std::string image = dir.file("disk.img");
    // The image has to exist as a file, but its content is no disk: the answers must come from the
    // /sys tree and mountinfo alone.
    std::ofstream(image) << "disk";
    std::string sys = dir.file("sys");
    WriteSysLine(sys + "/block/loop0/loop/backing_file", image);
    // Loop offsets are in bytes while partition starts are in sectors, so 1048576 here must match
    // the start 2048 asked for below.
    WriteSysLine(sys + "/block/loop0/loop/offset", std::to_string(2048 * 512));
    WriteSysLine(sys + "/block/loop0/dev", "7:0");
    WriteSysLine(sys + "/block/loop1/loop/backing_file", image);
    WriteSysLine(sys + "/block/loop1/loop/offset", "0");
    WriteSysLine(sys + "/block/loop1/dev", "7:1");
    // Given in sectors already, and counted from the start of the image because loop1 covers the
    // whole of it.
    WriteSysLine(sys + "/block/loop1/loop1p2/start", "88064");
    WriteSysLine(sys + "/block/loop1/loop1p2/dev", "259:2");
    const std::string mountinfo =
        "30 22 7:0 / /mnt/a rw - jfs /dev/loop0 rw\n"
        "31 22 259:2 / /mnt/b rw - ntfs3 /dev/loop1p2 rw\n";
    // Found through loop0, whose offset equals the start and whose number 7:0 is mounted. The next
    // check goes through loop1 to its partition 259:2.
    EXPECT_TRUE(PartitionMountedIn(sys, mountinfo, image, 2048));
    EXPECT_TRUE(PartitionMountedIn(sys, mountinfo, image, 88064));
    // No loop device offers a partition at this start, so the image being attached and mounted
    // elsewhere must not count.
    EXPECT_FALSE(PartitionMountedIn(sys, mountinfo, image, 69632));
    EXPECT_FALSE(PartitionMountedIn(sys, "", image, 2048)) << "attached, not mounted";
    EXPECT_FALSE(PartitionMountedIn(sys, mountinfo, dir.file("other.img"), 2048));
}

// A partition of a whole-disk device is known by its start among the disk's partitions
// in /sys, and is mounted when mountinfo holds its device number. The disk is a device
// node of its own (made only where the test may make one), so no real disk is asked.
TEST(FileSystemQuery, MountedPartitionsOfADiskDevice) {
    testing_support::TempDir dir;
    std::string disk = dir.file("disk");
    // Making a device node needs privileges, so the test is skipped without them. Its numbers 8:16
    // are what lead to the fake /sys directory below.
    if (mknod(disk.c_str(), S_IFBLK | 0600, makedev(8, 16)) != 0) GTEST_SKIP() << "no device nodes here";
    std::string sys = dir.file("sys");
    WriteSysLine(sys + "/dev/block/8:16/sdb1/start", "2048");
    WriteSysLine(sys + "/dev/block/8:16/sdb1/dev", "8:17");
    WriteSysLine(sys + "/dev/block/8:16/sdb2/start", "69632");
    WriteSysLine(sys + "/dev/block/8:16/sdb2/dev", "8:18");
    // Disk directories also hold entries that are not partitions. This one has no start file and
    // must be passed over.
    WriteSysLine(sys + "/dev/block/8:16/queue/logical_block_size", "512");
    const std::string mountinfo =
        "30 22 8:17 / /mnt/a rw - jfs /dev/sdb1 rw\n"
        "31 22 8:32 / /mnt/b rw - ext4 /dev/sdc rw\n";
    struct Case {
        std::uint64_t start;
        // Points into the string above, which therefore has to outlive the table.
        const char* mountinfo;
        bool mounted;
    } cases[] = {
        {2048, mountinfo.c_str(), true},
        {69632, mountinfo.c_str(), false},  // a partition, not mounted
        {4096, mountinfo.c_str(), false},   // no partition starts there
        {2048, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartitionMountedIn(sys, c.mountinfo, disk, c.start), c.mounted) << c.start << " " << c.mountinfo;
    // A FIFO is neither a device nor an image. Opening one to read can block until a writer comes,
    // so a query that did so could hang here.
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(PartitionMountedIn(sys, mountinfo, fifo, 2048)) << "no disk at all";
}

TEST(FileSystemQuery, ProbesUnmountedVolumes) {
    struct Case {
        std::string path;
        uint32_t code;
        const char* type;
    } cases[] = {
        {SmallVolume("jfs.img"), 0, "JFS"},
        {SmallVolume("ntfs.img"), 0, "NTFS"},
        {SmallVolume("ext4.img"), 0, "EXT4"},
        {SmallVolume("fat.img"), 0, "VFAT"},
        {"/dev/null", 15, ""},
        {"/nonexistent/x.img", 2, ""},
    };
    for (const Case& c : cases) {
        // Starts filled so that the failing cases prove that the type is cleared and no old answer
        // is left behind.
        std::string type = "stale";
        EXPECT_EQ(QueryFileSystem(c.path, type), c.code) << c.path;
        EXPECT_EQ(type, c.type) << c.path;
    }
}

// The readers copy a name of printable ASCII without a conversion: it must come out the
// same through every code page the suite converts to.
TEST(Conversions, PrintableAsciiIsItselfInEveryNumberedCodePage) {
    std::vector<std::uint16_t> text;
    std::string expected;
    // Covers 0x20 to 0x7E, 95 characters. The bound must stay below 0x7F inclusive, as a signed
    // char could not count past it and the loop would not end.
    for (char c = 0x20; c < 0x7F; ++c) {
        text.push_back(static_cast<std::uint16_t>(c));
        expected.push_back(c);
    }
    for (std::uint32_t codePage : {437u, 850u, 865u, 866u, 1251u, 1208u, 367u, 819u}) {
        std::string name;
        ASSERT_EQ(ConversionNameOf(codePage, name), 0u) << codePage;
        ConversionObject object = nullptr;
        ASSERT_EQ(CreateConversionObject(name, object), 0u) << name;
        // Leaves ample room for the 95 characters and the ending zero, which the comparison as a C
        // string below relies on.
        char output[256];
        EXPECT_EQ(ConvertFromUcs(object, text.data(), text.size(), output, sizeof output), 0u) << name;
        EXPECT_EQ(std::string(output), expected) << name;
        FreeConversionObject(object);
    }
}

TEST(Semaphores, EventCountsPostsUntilReset) {
    EventSemaphore event;
    ASSERT_TRUE(event.valid());
    EXPECT_GE(event.handle(), 3u);
    EXPECT_EQ(event.wait(0), kSemaphoreTimeout);
    EXPECT_EQ(event.post(), 0u);
    // Posting through the bare handle reaches the same event as the member call, so the reset
    // below counts 2.
    EXPECT_EQ(PostEventSem(event.handle()), 0u);
    EXPECT_EQ(event.wait(0), 0u);
    EXPECT_EQ(event.wait(0), 0u) << "waiting does not consume the posts";
    uint32_t count = 0;
    // Hands back the number of posts since the last reset and clears them, which is why a second
    // reset gives 0.
    EXPECT_EQ(event.reset(count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(event.reset(count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(PostEventSem(event.handle(), 0), 0u);
    EXPECT_EQ(event.wait(0), kSemaphoreTimeout) << "a run of no blocks posts nothing";
    // One call can post for a whole run of blocks: 37 here and the single post after it make the
    // 38 expected.
    EXPECT_EQ(PostEventSem(event.handle(), 37), 0u);
    EXPECT_EQ(event.post(), 0u);
    EXPECT_EQ(event.reset(count), 0u);
    EXPECT_EQ(count, 38u) << "a run's posts count as that many single ones";
    // 0 is no handle and gives 6, the code that EBADF maps to.
    EXPECT_EQ(PostEventSem(0), 6u);
}

TEST(Semaphores, PostFromAnotherThreadWakesTheWaiter) {
    EventSemaphore event;
    std::thread poster([&] { event.post(); });
    // The post may come before or after the wait begins. Both orders pass because a post stays
    // until it is reset, and the time limit keeps a lost one from hanging the test.
    EXPECT_EQ(event.wait(10000), 0u);
    poster.join();
}

TEST(Threads, StopAsksAndJoins) {
    WorkerThread worker;
    std::atomic<int> rounds{0};
    // The body has to look at the flag itself: stop waits for it to return, so a body that ignored
    // the flag would never let it finish.
    ASSERT_TRUE(worker.start([&](const std::atomic<bool>& stop) {
        while (!stop) {
            ++rounds;
            std::this_thread::yield();
        }
    }));
    EXPECT_FALSE(worker.start([](const std::atomic<bool>&) {})) << "one body at a time";
    while (rounds == 0) std::this_thread::yield();
    // Must come before the end of the test. The body uses rounds by reference, and rounds is
    // declared after the worker and so is destroyed before it.
    worker.stop();
    EXPECT_FALSE(worker.attached());
}
