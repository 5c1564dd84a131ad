// The NTFS reader's decoders on hand-built bytes (what no writer produces), and the
// reader on damaged copies of a real volume: each case must end with a code, never a
// crash, a hang or a read outside a buffer.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "directory.h"
#include "file_data.h"
#include "file_record.h"
#include "fixtures.h"
#include "lznt1.h"
#include "memory_volume.h"
#include "ntfs_reader.h"
#include "result_codes.h"
#include "run_list.h"
#include "volume.h"

using testing_support::MemoryVolume;

namespace {

std::vector<std::uint8_t> Chunk(std::uint16_t header, std::vector<std::uint8_t> body) {
    std::vector<std::uint8_t> bytes(2 + body.size());
    bytes[0] = static_cast<std::uint8_t>(header);
    bytes[1] = static_cast<std::uint8_t>(header >> 8);
    std::copy(body.begin(), body.end(), bytes.begin() + 2);
    return bytes;
}

// A compressed chunk header for `body` bytes after the header.
std::uint16_t CompressedHeader(std::size_t body) { return static_cast<std::uint16_t>(0xB000 | (body + 2 - 3)); }

}  // namespace

TEST(Lznt1, ChunksDecodeAndEveryReferenceStaysInside) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> chunk;
        bool valid;
        std::string output;
    } cases[] = {
        {"literals only", Chunk(CompressedHeader(9), {0x00, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}), true, "ABCDEFGH"},
        {"a back-reference that overlaps itself", Chunk(CompressedHeader(6), {0x08, 'A', 'B', 'C', 0x03, 0x20}), true,
         "ABCABCABC"},
        {"a reference before the chunk's start", Chunk(CompressedHeader(4), {0x02, 'A', 0x00, 0x50}), false, "A"},
        {"a reference as the first token", Chunk(CompressedHeader(3), {0x01, 0x00, 0x00}), false, ""},
        {"a token cut off by the chunk's end", Chunk(CompressedHeader(3), {0x02, 'A', 0x05}), false, "A"},
        {"a header longer than the bytes there", Chunk(0xB0FF, {0x00, 'A', 'B'}), true, "AB"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> output(ntfs::kChunkSize, 0);
        ntfs::ChunkResult result = ntfs::ntfs_uncompblock(c.chunk, output);
        EXPECT_EQ(result.valid, c.valid) << c.what;
        EXPECT_EQ(std::string(output.begin(), output.begin() + static_cast<long>(result.produced)), c.output) << c.what;
    }
    std::vector<std::uint8_t> plain = Chunk(0x3FFF, std::vector<std::uint8_t>(4096, 'p'));
    std::vector<std::uint8_t> output(ntfs::kChunkSize);
    ntfs::ChunkResult result = ntfs::ntfs_uncompblock(plain, output);
    EXPECT_TRUE(result.valid);
    EXPECT_EQ(result.consumed, 4098u);
    EXPECT_EQ(output[4095], 'p');
    EXPECT_EQ(ntfs::CompressedSpan(Chunk(0x1234, {1, 2, 3}), 1), 0u) << "not a chunk header";
    EXPECT_EQ(ntfs::CompressedSpan(Chunk(CompressedHeader(9), {0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}), 1), 11u);
}

TEST(RunLists, RunsDecodeWithBackwardAndSparseRuns) {
    ntfs::Attribute attribute;
    attribute.nonResident = true;
    attribute.lowestVcn = 0;
    std::vector<std::uint8_t> runs{0x21, 0x10, 0x00, 0x20,   // 16 clusters at 0x2000
                                   0x11, 0x08, 0xF0,         // 8 clusters 16 back
                                   0x01, 0x04,               // 4 sparse clusters
                                   0x00};
    attribute.runList = platform::ByteView(runs.data(), runs.size());
    ntfs::RunList list = ntfs::DecodeRunList(attribute);
    ASSERT_TRUE(list.complete);
    ASSERT_EQ(list.runs.size(), 3u);
    EXPECT_EQ(list.runs[0].lcn, 0x2000u);
    EXPECT_EQ(list.runs[1].lcn, 0x2000u - 16);
    EXPECT_EQ(list.runs[1].vcn, 16u);
    EXPECT_TRUE(list.runs[2].sparse);
    EXPECT_EQ(list.find(27), &list.runs[2]);
    EXPECT_EQ(list.find(28), nullptr);

    std::vector<std::uint8_t> cut{0x21, 0x10, 0x00, 0x20, 0x31, 0x08};
    attribute.runList = platform::ByteView(cut.data(), cut.size());
    list = ntfs::DecodeRunList(attribute);
    EXPECT_FALSE(list.complete);
    EXPECT_EQ(list.runs.size(), 1u);

    std::vector<std::uint8_t> negative{0x11, 0x04, 0x80, 0x00};  // before cluster 0
    attribute.runList = platform::ByteView(negative.data(), negative.size());
    EXPECT_TRUE(ntfs::DecodeRunList(attribute).runs.empty());
}

TEST(Fixups, StrideEndsMustHoldTheSequenceNumber) {
    std::vector<std::uint8_t> record(1024, 0);
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        record[at] = static_cast<std::uint8_t>(v);
        record[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put16(4, 48);      // update sequence at 48
    put16(6, 3);       // the number and two replacements
    put16(48, 0x0707);
    put16(50, 0xAAAA);
    put16(52, 0xBBBB);
    put16(510, 0x0707);
    put16(1022, 0x0707);
    std::vector<std::uint8_t> good = record;
    EXPECT_EQ(ntfs::ApplyFixups(good), 0u);
    EXPECT_EQ(good[510] | good[511] << 8, 0xAAAA);
    EXPECT_EQ(good[1022] | good[1023] << 8, 0xBBBB);
    std::vector<std::uint8_t> torn = record;
    torn[1022] = 0;
    EXPECT_EQ(ntfs::ApplyFixups(torn), ntfs::kFixupMismatch);
    std::vector<std::uint8_t> tooMany = record;
    tooMany[6] = 9;  // strides beyond the record
    EXPECT_EQ(ntfs::ApplyFixups(tooMany), ntfs::kFixupMismatch);
    std::vector<std::uint8_t> outside = record;
    outside[4] = 0xF0;
    outside[5] = 0x03;  // sequence array past the end
    EXPECT_EQ(ntfs::ApplyFixups(outside), ntfs::kFixupMismatch);
}

namespace {

class DamagedNtfs : public ::testing::Test {
protected:
    void SetUp() override {
        previous = platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
        manifest = &fixtures::LoadManifest("ntfs-4096.img");
    }
    void TearDown() override { platform::SetDiagnosticSink(previous); }
    MemoryVolume Load() { return MemoryVolume::FromFile(fixtures::ImagePath("ntfs-4096.img")); }
    // Byte position of record n, for an MFT that lies in one piece (as on these volumes).
    static std::uint64_t RecordAt(MemoryVolume& v, std::uint32_t n) {
        std::uint64_t cluster = v.get<std::uint16_t>(11) * v.get<std::uint8_t>(13);
        std::uint64_t at = v.get<std::uint64_t>(48) * cluster + std::uint64_t{n} * 1024;
        EXPECT_EQ(v.get<std::uint32_t>(at + 44), n) << "record " << n << " is not where expected";
        return at;
    }
    // First attribute of `type` in the record at `at`.
    static std::uint64_t AttributeAt(MemoryVolume& v, std::uint64_t at, std::uint32_t type) {
        for (std::uint64_t a = at + v.get<std::uint16_t>(at + 20); a < at + 1024;) {
            if (v.get<std::uint32_t>(a) == type) return a;
            std::uint32_t length = v.get<std::uint32_t>(a + 4);
            if (length == 0) break;
            a += length;
        }
        ADD_FAILURE() << "no attribute " << type;
        return at;
    }
    std::uint32_t InodeOf(const char* path) { return manifest->find(path)->inode; }

    const fixtures::Manifest* manifest = nullptr;
    platform::DiagnosticSink previous = nullptr;
};

std::uint32_t CopyOut(VolumeContext* volume, std::uint32_t record, std::uint64_t& clusters) {
    int fd = memfd_create("copy", MFD_CLOEXEC);
    std::uint32_t code = ntfs::ReadAll(volume, 0, static_cast<std::uint32_t>(fd), record, &clusters);
    close(fd);
    return code;
}

}  // namespace

TEST_F(DamagedNtfs, VolumesThatCannotBeOpened) {
    struct Case {
        const char* what;
        std::function<void(MemoryVolume&)> patch;
    } cases[] = {
        {"MFT record 0 is not a FILE record", [](MemoryVolume& v) { v.put<std::uint32_t>(RecordAt(v, 0), 0); }},
        {"no bytes per sector", [](MemoryVolume& v) { v.put<std::uint16_t>(11, 0); }},
        {"sectors per cluster not a power of two", [](MemoryVolume& v) { v.put<std::uint8_t>(13, 3); }},
        {"records of 64 KiB", [](MemoryVolume& v) { v.put<std::uint32_t>(64, 0xF0); }},
        {"MFT beyond the volume", [](MemoryVolume& v) { v.put<std::uint64_t>(48, 1ull << 40); }},
    };
    for (const Case& c : cases) {
        MemoryVolume image = Load();
        c.patch(image);
        EXPECT_EQ(ntfs::Open(image.context()), ERROR_NOT_DOS_DISK) << c.what;
        ntfs::Close(image.context());
    }
}

TEST_F(DamagedNtfs, DamagedRecordsEndWithACode) {
    struct Case {
        const char* what;
        const char* path;
        std::function<void(MemoryVolume&, std::uint64_t record)> patch;
        std::uint32_t copyCode;
    } cases[] = {
        {"torn record", "/sizes/size-10000.bin", [](MemoryVolume& v, std::uint64_t r) { v.put<std::uint16_t>(r + 510, 0x1234); }, 1},
        {"attribute of length 0", "/sizes/size-10000.bin",
         [](MemoryVolume& v, std::uint64_t r) { v.put<std::uint32_t>(r + v.get<std::uint16_t>(r + 20) + 4, 0); }, 1},
        {"attribute longer than the record", "/sizes/size-10000.bin",
         [](MemoryVolume& v, std::uint64_t r) { v.put<std::uint32_t>(r + v.get<std::uint16_t>(r + 20) + 4, 4096); }, 1},
        {"data runs beyond the volume", "/big/few-mib.bin",
         [](MemoryVolume& v, std::uint64_t r) {
             std::uint64_t data = AttributeAt(v, r, 0x80);
             std::uint64_t runs = data + v.get<std::uint16_t>(data + 32);
             v.put<std::uint8_t>(runs, 0x41);  // 1 length byte, 4 offset bytes
             v.put<std::uint8_t>(runs + 1, 0x10);
             v.put<std::uint32_t>(runs + 2, 0x7FFFFFFF);
             v.put<std::uint8_t>(runs + 6, 0);
         },
         ERROR_INVALID_PARAMETER},
        {"run list with no end", "/big/few-mib.bin",
         [](MemoryVolume& v, std::uint64_t r) {
             std::uint64_t data = AttributeAt(v, r, 0x80);
             std::uint64_t length = v.get<std::uint32_t>(data + 4);
             for (std::uint64_t at = data + v.get<std::uint16_t>(data + 32); at < data + length; ++at) v.put<std::uint8_t>(at, 0x11);
         },
         11},
        {"compression unit beyond any cluster count", "/compressed/text.bin",
         [](MemoryVolume& v, std::uint64_t r) { v.put<std::uint8_t>(AttributeAt(v, r, 0x80) + 34, 40); }, 11},
    };
    for (const Case& c : cases) {
        MemoryVolume image = Load();
        ASSERT_EQ(ntfs::Open(image.context()), 0u) << c.what;
        std::uint32_t record = InodeOf(c.path);
        c.patch(image, RecordAt(image, record));
        std::uint64_t clusters = 0;
        EXPECT_EQ(CopyOut(image.context(), record, clusters), c.copyCode) << c.what;
        std::vector<std::uint8_t> buffer(8192);
        std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
        ntfs::Read(image.context(), record, 0, buffer.data(), &length);
        EXPECT_LE(length, buffer.size()) << c.what;
        FileEntry entries[16];
        std::uint32_t count = 16;
        EXPECT_EQ(ntfs::Find(image.context(), entries, record, &count), 0u) << c.what;
        ntfs::Close(image.context());
    }
}

TEST_F(DamagedNtfs, DamagedIndexBlocksEndTheListing) {
    MemoryVolume image = Load();
    // Every index block's first entry claims a length of 0.
    std::vector<std::uint8_t>& bytes = image.bytes();
    for (std::size_t at = 0; at + 4096 <= bytes.size(); at += 4096) {
        if (std::memcmp(&bytes[at], "INDX", 4) != 0) continue;
        std::size_t first = at + 24 + image.get<std::uint32_t>(at + 24);
        image.put<std::uint16_t>(first + 8, 0);
    }
    ASSERT_EQ(ntfs::Open(image.context()), 0u);
    std::vector<FileEntry> entries(2000);
    std::uint32_t count = 2000;
    EXPECT_EQ(ntfs::ReadDir(image.context(), entries.data(), InodeOf("/wide1000"), &count, 0), 0u);
    EXPECT_LT(count, 1100u);
    ntfs::Close(image.context());
}

// A cluster that cannot be read ends a copy with its code, after every cluster read
// before it went out; the count says how far the copy got.
TEST_F(DamagedNtfs, FailedCopyKeepsTheClustersReadBeforeTheBadOne) {
    MemoryVolume image = Load();
    ASSERT_EQ(ntfs::Open(image.context()), 0u);
    std::uint32_t record = InodeOf("/big/few-mib.bin");
    std::uint64_t data = AttributeAt(image, RecordAt(image, record), 0x80);
    std::uint64_t runs = data + image.get<std::uint16_t>(data + 32);
    std::uint8_t header = image.get<std::uint8_t>(runs);
    const unsigned lengthBytes = header & 0x0F, offsetBytes = header >> 4;
    std::uint64_t length = 0, first = 0;
    for (unsigned i = 0; i < lengthBytes; ++i) length |= std::uint64_t{image.get<std::uint8_t>(runs + 1 + i)} << (8 * i);
    for (unsigned i = 0; i < offsetBytes; ++i)
        first |= std::uint64_t{image.get<std::uint8_t>(runs + 1 + lengthBytes + i)} << (8 * i);
    ASSERT_GT(length, 20u) << "a first run of 20 clusters";
    image.failReadsOf((first + 10) * 4096);
    int fd = memfd_create("copy", MFD_CLOEXEC);
    std::uint64_t clusters = 0;
    EXPECT_EQ(ntfs::ReadAll(image.context(), 0, static_cast<std::uint32_t>(fd), record, &clusters), 23u);
    EXPECT_EQ(clusters, 10u);
    std::string bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    ASSERT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    close(fd);
    ASSERT_EQ(bytes.size(), 10u * 4096);
    std::vector<std::uint8_t> expected(10 * 4096);
    std::uint32_t want = static_cast<std::uint32_t>(expected.size());
    image.failReadsOf(UINT64_MAX);
    ASSERT_EQ(ntfs::Read(image.context(), record, 0, expected.data(), &want), 0u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
    ntfs::Close(image.context());
}
