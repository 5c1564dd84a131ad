// The device layer's read contract on image files and on partitions of listed disks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devices.h"
#include "diagnostics.h"
#include "memory.h"
#include "test_support.h"

using namespace tessel;
using testing_support::ScopedEnv;
using testing_support::SectorNumberAt;
using testing_support::TempDir;
using testing_support::WriteNumberedSectors;

namespace {

// A file-level variable because the sink is a plain function pointer and carries no reference to
// the fixture.
std::string captured;
void Capture(const char* text) { captured += text; }

class Devices : public ::testing::Test {
protected:
    // Every sector of the image holds its own number, so a test can tell from the buffer which
    // sectors were read. The previous sink is kept for TearDown, since the sink is shared by the
    // whole process.
    void SetUp() override {
        captured.clear();
        previousSink = platform::SetDiagnosticSink(Capture);
        image = dir.file("disk.img");
        WriteNumberedSectors(image, kSectors);
    }
    void TearDown() override {
        // CloseDevice clears the binding, so a test that has closed the device itself is not
        // closed a second time here.
        if (volume.binding != nullptr) CloseDevice(&volume);
        platform::SetDiagnosticSink(previousSink);
    }
    // Opens `drive` (or the partition entry already in the context).
    uint32_t Open(const char* drive) {
        // OpenDevice expects the binding to exist already, so the test allocates it. CloseDevice
        // releases it, also after a failed open. Close and reset the context before calling Open
        // again, or the earlier binding is lost.
        volume.binding = static_cast<ReaderBinding*>(platform::AllocBlock(sizeof(ReaderBinding)));
        uint32_t bytesPerSector = 0;
        uint32_t code = OpenDevice(drive, &volume, &bytesPerSector);
        if (code == 0) {
            EXPECT_EQ(bytesPerSector, 512u);
        }
        return code;
    }
    uint32_t Read(uint64_t offset, uint32_t length) {
        // Zeroed anew, so that sectors left from an earlier read cannot pass for new ones. At
        // least one byte is kept so that data() is a real address for length 0.
        buffer.assign(length ? length : 1, 0);
        return ReadVolume(&volume, offset, length, buffer.data(), 0);
    }
    uint64_t SectorInBuffer(std::size_t index) const { return SectorNumberAt(buffer.data() + index * 512); }

    static constexpr uint64_t kSectors = 2048;
    TempDir dir;
    std::string image;
    VolumeContext volume {};
    std::vector<unsigned char> buffer;
    platform::DiagnosticSink previousSink = nullptr;
};

}  // namespace

TEST_F(Devices, PartitionOffsetsCountFromThePartitionsFirstSector) {
    ScopedEnv disks("NALO_DISKS", image);
    volume.partition.diskNumber = 1;
    volume.partition.partitionStart = 100;
    // A stale value: opening a partition must set it back to 0.
    volume.volumeSize = 99;
    ASSERT_EQ(Open(nullptr), 0u);
    EXPECT_EQ(volume.volumeSize, 0u);
    ASSERT_EQ(Read(0, 512), 0u);
    EXPECT_EQ(SectorInBuffer(0), 100u);
    // Sector 5 of the partition is sector 100 + 5 = 105 of the disk, and 1024 bytes also cover
    // 106.
    ASSERT_EQ(Read(5 * 512, 1024), 0u);
    EXPECT_EQ(SectorInBuffer(0), 105u);
    EXPECT_EQ(SectorInBuffer(1), 106u);
    EXPECT_EQ(captured, "");
}

TEST_F(Devices, DiskNumbersFollowTheDiskList) {
    std::string second = dir.file("second.img"), third = dir.file("third.img");
    WriteNumberedSectors(second, 16);
    WriteNumberedSectors(third, 64);
    // The empty item between the two colons takes no number, so third.img is disk 3 and not 4.
    ScopedEnv disks("NALO_DISKS", image + ":" + second + "::" + third);
    volume.partition.diskNumber = 3;
    volume.partition.partitionStart = 40;
    ASSERT_EQ(Open(nullptr), 0u);
    ASSERT_EQ(Read(0, 512), 0u);
    EXPECT_EQ(SectorInBuffer(0), 40u);
    // 40 + 24 = 64 is the first sector past the end, as the disk's last one is 63.
    EXPECT_EQ(Read(24 * 512, 512), 87u) << "the third disk has 64 sectors";
    CloseDevice(&volume);

    volume = VolumeContext {};
    // Would name third.img if the empty item were counted; it must find no disk.
    volume.partition.diskNumber = 4;
    EXPECT_EQ(Open(nullptr), 15u);
}

TEST_F(Devices, VolumePathReadsAndGeometry) {
    ASSERT_EQ(Open(image.c_str()), 0u);
    ASSERT_EQ(Read(8192, 4096), 0u);
    // Offset 8192 is sector 16, and 4096 bytes hold the eight sectors 16 to 23.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(SectorInBuffer(i), 16u + i);
    DriveGeometry geometry = LoadDriveGeometry(*volume.binding);
    EXPECT_EQ(geometry.bytesPerSector, 512);
    EXPECT_EQ(geometry.heads, 255);
    EXPECT_EQ(geometry.sectorsPerTrack, 63);
    EXPECT_EQ(geometry.hiddenSectors, 0u);
    // One cylinder is 255 * 63 = 16065 sectors, and the division drops the remainder.
    EXPECT_EQ(geometry.cylinders, 0) << "2048 sectors are less than one cylinder";
    EXPECT_EQ(testing_support::AccessModeOf(static_cast<int>(volume.deviceHandle)), O_RDONLY);
}

TEST_F(Devices, ReadContract) {
    ASSERT_EQ(Open(image.c_str()), 0u);
    // The messages are compared whole, including the numbers in parentheses and the blank before
    // the line end.
    const std::string misaligned = "Internal Error: devices(395): disk_offset or disk_count is wrong \n";
    const std::string pastEnd = "Internal error: devices(468): too many sectors to r/w\n";
    struct Case {
        const char* what;
        uint64_t offset;
        uint32_t length;
        uint32_t code;
        std::string message;
    } cases[] = {
        {"unaligned offset", 100, 512, 87, misaligned},
        {"unaligned length", 512, 100, 87, misaligned},
        {"exactly the rest", (kSectors - 8) * 512, 8 * 512, 0, ""},
        {"one sector too many", (kSectors - 8) * 512, 9 * 512, 87, pastEnd},
        {"starting at the end", kSectors * 512, 512, 87, pastEnd},
        {"far past the end", UINT64_MAX - 511, 512, 87, pastEnd},
        {"length zero", 0, 0, 0, ""},
    };
    // The far case is the last aligned 64-bit offset, where adding the length 512 wraps around to
    // 0: an end check on the plain sum would let it through. Length zero succeeds without a
    // message.
    for (const Case& c : cases) {
        captured.clear();
        EXPECT_EQ(Read(c.offset, c.length), c.code) << c.what;
        EXPECT_EQ(captured, c.message) << c.what;
    }
    // What lies before the end is delivered even when the range runs past it.
    ASSERT_EQ(Read((kSectors - 1) * 512, 1024), 87u);
    // Sector 2047 exists and 2048 does not: the call fails, yet the first half of the buffer is
    // filled.
    EXPECT_EQ(SectorInBuffer(0), kSectors - 1);
}

TEST_F(Devices, ImageThatShrinksUnderTheReaderNeverReadsShort) {
    ASSERT_EQ(Open(image.c_str()), 0u);
    // Shortened after the open, so a size remembered from then is out of date. Sector 999 is now
    // the last, and the read also asks for 1000; it must fail instead of reporting success with
    // half the data.
    ASSERT_EQ(truncate(image.c_str(), 1000 * 512), 0);
    EXPECT_EQ(Read(999 * 512, 2 * 512), 87u);
    EXPECT_NE(captured.find("too many sectors"), std::string::npos);
}

TEST_F(Devices, OpenFailuresAndClose) {
    EXPECT_EQ(Open("/nonexistent/disk.img"), 2u);
    // The binding exists but has no device after the failed open, so reading gives code 6.
    EXPECT_EQ(ReadVolume(&volume, 0, 512, buffer.data(), 0), 6u) << "no device open";
    // Reports that there was no device to close, but still releases the binding.
    EXPECT_EQ(CloseDevice(&volume), 6u);
    EXPECT_EQ(volume.binding, nullptr);

    volume = VolumeContext {};
    EXPECT_EQ(Open(dir.file("").c_str()), 15u) << "a directory is not a volume";
    CloseDevice(&volume);

    volume = VolumeContext {};
    ASSERT_EQ(Open(image.c_str()), 0u);
    int handle = static_cast<int>(volume.deviceHandle);
    EXPECT_EQ(CloseDevice(&volume), 0u);
    EXPECT_EQ(volume.binding, nullptr);
    EXPECT_EQ(fcntl(handle, F_GETFD), -1);
}

TEST_F(Devices, PhysicalSectorsAndGeometry) {
    std::string big = dir.file("big.img");
    // 32140 sectors: two full cylinders of 16065 and ten sectors that the cylinder count leaves
    // out.
    WriteNumberedSectors(big, 255 * 63 * 2 + 10);
    int fd = open(big.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    unsigned char block[16];
    ASSERT_EQ(QueryPhysicalGeometry(static_cast<uint32_t>(fd), block), 0u);
    // The fields are 16-bit numbers with the low byte first, put together by hand so that the
    // check does not depend on the machine's byte order.
    EXPECT_EQ(block[2] | block[3] << 8, 2);
    EXPECT_EQ(block[4] | block[5] << 8, 255);
    EXPECT_EQ(block[6] | block[7] << 8, 63);
    unsigned char sector[512];
    ASSERT_EQ(ReadPhysicalSector(static_cast<uint32_t>(fd), 16065, sector), 0u);
    EXPECT_EQ(SectorNumberAt(sector), 16065u);
    // The image's sectors run from 0 to 32139, so this is the first one past the end.
    EXPECT_NE(ReadPhysicalSector(static_cast<uint32_t>(fd), 255 * 63 * 2 + 10, sector), 0u);
    close(fd);
}
