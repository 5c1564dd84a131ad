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
#include "digest.h"
#include "ntfs/deleted_records.h"
#include "ntfs/directory.h"
#include "ntfs/file_data.h"
#include "ntfs/streams.h"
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

// Two kinds of test share this code. The first three call the chunk decoder, the run list decoder
// and the fixup step directly on small byte arrays. The rest load a volume image into memory, find
// a structure by its on-disk offsets, overwrite a few bytes and then go through the reader's own
// calls, from Open to Close. Helpers of the fixture class turn a path into a record position, then
// into an attribute and its first run, so that each patch lands on one chosen field. Whether the
// patch comes before or after Open decides which of the reader's steps meets the damage.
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

// After each flag byte come up to eight tokens, lowest bit first: a clear bit is a literal byte, a
// set bit a two-byte reference. In the overlapping case flag 0x08 makes the fourth token a
// reference, 0x2003. With three bytes written, its top 4 bits give a distance of 2 + 1 = 3 and its
// low 12 bits a length of 3 + 3 = 6, so the copy reads bytes it has just written: ABC becomes
// ABCABCABC.
TEST(Lznt1, ChunksDecodeAndEveryReferenceStaysInside) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> chunk;
        bool valid;
        // What was decoded before the fault is part of the result: a bad reference after one
        // literal still reports "A". The token 0x5000 there asks for a distance of 6 when one byte
        // exists.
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
        // Only the produced bytes are compared. The output buffer is a whole chunk long and
        // zero-filled, so comparing all of it would fail for short chunks.
        EXPECT_EQ(std::string(output.begin(), output.begin() + static_cast<long>(result.produced)), c.output) << c.what;
    }
    // Header 0x3FFF has the top bit clear, so the body is stored as it is. Its low 12 bits hold
    // the whole chunk's length less 3: 0xFFF + 3 = 4098, the two header bytes and 4096 bytes of
    // data.
    std::vector<std::uint8_t> plain = Chunk(0x3FFF, std::vector<std::uint8_t>(4096, 'p'));
    std::vector<std::uint8_t> output(ntfs::kChunkSize);
    ntfs::ChunkResult result = ntfs::ntfs_uncompblock(plain, output);
    EXPECT_TRUE(result.valid);
    EXPECT_EQ(result.consumed, 4098u);
    EXPECT_EQ(output[4095], 'p');
    // Bits 12 to 14 of a chunk header must hold 3. In 0x1234 they hold 1, so the span is 0. The
    // header in the next check is 0xB008, whose low bits give 8 + 3 = 11 bytes with the header
    // counted.
    EXPECT_EQ(ntfs::CompressedSpan(Chunk(0x1234, {1, 2, 3}), 1), 0u) << "not a chunk header";
    EXPECT_EQ(ntfs::CompressedSpan(Chunk(CompressedHeader(9), {0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}), 1), 11u);
}

// A run's first byte holds the number of length bytes in its low half and of offset bytes in its
// high half. Offsets are signed and count from the previous run's start, so 0xF0 is -16 and the
// second run starts at 0x1FF0. A run with no offset bytes is sparse.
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
    // The runs cover 16, 8 and 4 clusters, that is VCNs 0 to 15, 16 to 23 and 24 to 27. So 27 is
    // the last one found and 28 lies just past the end.
    EXPECT_EQ(list.find(27), &list.runs[2]);
    EXPECT_EQ(list.find(28), nullptr);

    // Header 0x31 announces one length byte and three offset bytes, but the list ends after the
    // length. The whole run before it is kept, and the list is marked incomplete so a caller can
    // tell it from one that ended properly.
    std::vector<std::uint8_t> cut{0x21, 0x10, 0x00, 0x20, 0x31, 0x08};
    attribute.runList = platform::ByteView(cut.data(), cut.size());
    list = ntfs::DecodeRunList(attribute);
    EXPECT_FALSE(list.complete);
    EXPECT_EQ(list.runs.size(), 1u);

    // The first offset counts from cluster 0, and 0x80 as a signed byte is -128. The run would
    // start before the volume, so it must not be handed out.
    std::vector<std::uint8_t> negative{0x11, 0x04, 0x80, 0x00};  // before cluster 0
    attribute.runList = platform::ByteView(negative.data(), negative.size());
    EXPECT_TRUE(ntfs::DecodeRunList(attribute).runs.empty());
}

// A record on disk has the last two bytes of each 512-byte stride replaced by the sequence number,
// and the real bytes wait in the array behind that number. Applying the fixups checks the ends at
// 510 and 1022 against the number, then puts 0xAAAA and 0xBBBB back.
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
    // The fixups are applied in place, so each variant starts from its own copy of the untouched
    // record.
    std::vector<std::uint8_t> good = record;
    EXPECT_EQ(ntfs::ApplyFixups(good), 0u);
    EXPECT_EQ(good[510] | good[511] << 8, 0xAAAA);
    EXPECT_EQ(good[1022] | good[1023] << 8, 0xBBBB);
    std::vector<std::uint8_t> torn = record;
    // One changed byte is enough: the stride end now reads 0x0700 instead of 0x0707, as if the
    // second sector came from another write.
    torn[1022] = 0;
    EXPECT_EQ(ntfs::ApplyFixups(torn), ntfs::kFixupMismatch);
    std::vector<std::uint8_t> tooMany = record;
    // Nine entries are the number and eight replacements, which stand for 8 * 512 = 4096 bytes,
    // while the record has 1024.
    tooMany[6] = 9;  // strides beyond the record
    EXPECT_EQ(ntfs::ApplyFixups(tooMany), ntfs::kFixupMismatch);
    std::vector<std::uint8_t> outside = record;
    outside[4] = 0xF0;
    outside[5] = 0x03;  // sequence array past the end
    EXPECT_EQ(ntfs::ApplyFixups(outside), ntfs::kFixupMismatch);
}

namespace {

// Holds the offsets needed to find and patch NTFS structures without the reader under test. The
// helpers work on raw volume bytes and assume 1024-byte records. They report a wrong assumption as
// a test failure but still return a position, so a first failure can bring others after it.
class DamagedNtfs : public ::testing::Test {
protected:
    void SetUp() override {
        // Damage makes the reader report diagnostics, which are dropped during these tests. The
        // sink found here must be put back in TearDown, or later tests in the same process would
        // lose their messages.
        previous = platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
        manifest = &fixtures::LoadManifest("ntfs-4096.img");
    }
    void TearDown() override { platform::SetDiagnosticSink(previous); }
    // Cases call this anew for each patch, so one case's damage does not reach the next.
    MemoryVolume Load() { return MemoryVolume::FromFile(fixtures::ImagePath("ntfs-4096.img")); }
    // Byte position of record n, for an MFT that lies in one piece (as on these volumes).
    static std::uint64_t RecordAt(MemoryVolume& v, std::uint32_t n) {
        // The boot sector holds the bytes per sector at 11, the sectors per cluster at 13 and the
        // MFT's first cluster at 48. With 512 and 8, a cluster has 4096 bytes, and an MFT at
        // cluster 4 puts record 5 at 16384 + 5120 = 21504.
        std::uint64_t cluster = v.get<std::uint16_t>(11) * v.get<std::uint8_t>(13);
        std::uint64_t at = v.get<std::uint64_t>(48) * cluster + std::uint64_t{n} * 1024;
        // The record header repeats its own number at offset 44. This catches an MFT in several
        // pieces, where the sum above would point into some other file and the patch would damage
        // the wrong thing.
        EXPECT_EQ(v.get<std::uint32_t>(at + 44), n) << "record " << n << " is not where expected";
        return at;
    }
    // First attribute of `type` in the record at `at`.
    static std::uint64_t AttributeAt(MemoryVolume& v, std::uint64_t at, std::uint32_t type) {
        // The record's field at 20 gives the offset of its first attribute, and each attribute
        // holds its type at 0 and its length at 4. The next one begins where that length ends.
        for (std::uint64_t a = at + v.get<std::uint16_t>(at + 20); a < at + 1024;) {
            if (v.get<std::uint32_t>(a) == type) return a;
            std::uint32_t length = v.get<std::uint32_t>(a + 4);
            // A length of 0 would keep the walk at the same attribute forever.
            if (length == 0) break;
            a += length;
        }
        ADD_FAILURE() << "no attribute " << type;
        return at;
    }
    std::uint32_t InodeOf(const char* path) { return manifest->find(path)->inode; }
    // The field at 32 is the offset of the run list in a non-resident attribute. A resident one
    // has other data there, so callers must know which kind they pass.
    static std::uint64_t RunsOf(MemoryVolume& v, std::uint64_t attribute) {
        return attribute + v.get<std::uint16_t>(attribute + 32);
    }
    // The LCN of a non-resident attribute's first run (offset bytes up to 4, positive).
    static std::uint64_t FirstRunLcn(MemoryVolume& v, std::uint64_t attribute) {
        std::uint64_t runs = RunsOf(v, attribute);
        std::uint8_t header = v.get<std::uint8_t>(runs);
        std::uint64_t lcn = 0;
        // The offset bytes follow the header and the length bytes, lowest first. For 21 10 00 20
        // the loop reads 00 and 20 and gives 0x2000. No sign is extended, and being the first
        // run's, the offset is already the cluster number itself.
        for (unsigned i = 0; i < (header >> 4u); ++i)
            lcn |= std::uint64_t{v.get<std::uint8_t>(runs + 1 + (header & 0x0Fu) + i)} << (8 * i);
        return lcn;
    }
    // Points a non-resident attribute's first run at `lcn`, in the bytes its offset has.
    static void SetFirstRunLcn(MemoryVolume& v, std::uint64_t attribute, std::uint64_t lcn) {
        std::uint64_t runs = RunsOf(v, attribute);
        std::uint8_t header = v.get<std::uint8_t>(runs);
        // Offsets are signed, so the top bit must stay clear: two bytes reach up to 0x7FFF. The
        // number of bytes is kept because more would push the rest of the list along. A failed
        // assertion leaves only this helper, and the caller goes on. Later runs count from this
        // one and so move with it.
        ASSERT_LT(lcn, 1ull << (8 * (header >> 4u) - 1)) << "the offset has too few bytes";
        for (unsigned i = 0; i < (header >> 4u); ++i)
            v.put<std::uint8_t>(runs + 1 + (header & 0x0Fu) + i, static_cast<std::uint8_t>(lcn >> (8 * i)));
    }
    // Sets the cluster bitmap's bit of the last cluster of the one-run data of the
    // record at r; that cluster.
    static std::uint64_t MarkLastClusterInUse(MemoryVolume& v, std::uint64_t r) {
        std::uint64_t data = AttributeAt(v, r, 0x80);
        // The field at 24 is the attribute's highest VCN. Added to the first cluster it gives the
        // last one only if a single run holds all the data: a run at 1000 with highest VCN 75 ends
        // at cluster 1075.
        std::uint64_t last = FirstRunLcn(v, data) + v.get<std::uint64_t>(data + 24);
        // Record 6 is the volume's cluster bitmap, one bit per cluster with the lowest bit first.
        // Cluster 1075 is bit 3 of byte 134. The byte must lie in the bitmap's first run, since no
        // other run is looked up.
        std::uint64_t bitmap = ClusterAt(v, FirstRunLcn(v, AttributeAt(v, RecordAt(v, 6), 0x80)));
        v.put<std::uint8_t>(bitmap + last / 8, static_cast<std::uint8_t>(v.get<std::uint8_t>(bitmap + last / 8) | 1 << (last % 8)));
        return last;
    }
    static std::uint64_t ClusterAt(MemoryVolume& v, std::uint64_t lcn) {
        return lcn * v.get<std::uint16_t>(11) * v.get<std::uint8_t>(13);
    }
    // Patches of the unnamed data attribute of the record at r.
    static void RunsBeyondTheVolume(MemoryVolume& v, std::uint64_t r) {
        std::uint64_t runs = RunsOf(v, AttributeAt(v, r, 0x80));
        // The new run is 16 clusters at 0x7FFFFFFF, the largest positive offset four bytes can
        // hold. The list stays well formed, with its end mark at the seventh byte, so a decoder
        // accepts it and the fault shows only against the volume's size.
        v.put<std::uint8_t>(runs, 0x41);  // 1 length byte, 4 offset bytes
        v.put<std::uint8_t>(runs + 1, 0x10);
        v.put<std::uint32_t>(runs + 2, 0x7FFFFFFF);
        v.put<std::uint8_t>(runs + 6, 0);
    }
    static void RunListWithoutEnd(MemoryVolume& v, std::uint64_t r) {
        std::uint64_t data = AttributeAt(v, r, 0x80);
        // Read as runs, the bytes say 17 clusters, 17 further on, again and again. No zero byte
        // ends the list, so a decoder has to stop at the attribute's own length. The fill stops
        // there too and leaves the following attribute alone.
        for (std::uint64_t at = RunsOf(v, data); at < data + v.get<std::uint32_t>(data + 4); ++at) v.put<std::uint8_t>(at, 0x11);
    }

    const fixtures::Manifest* manifest = nullptr;
    platform::DiagnosticSink previous = nullptr;
};

// Copies into an anonymous memory file that is gone after the close. Callers get the code and the
// cluster count; tests that compare the copied bytes open a file of their own.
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
        // Patches run before Open, as these faults lie in what it reads. The record size at 64 is
        // a signed byte when negative: 0xF0 is -16, which means 2^16 bytes.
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
        // Close is called although Open has failed, so it has to cope with a volume that never got
        // as far as being open.
        ntfs::Close(image.context());
    }
}

TEST_F(DamagedNtfs, DamagedRecordsEndWithACode) {
    struct Case {
        const char* what;
        const char* path;
        // Receives the position of the record itself, so a patch can reach the header as well as
        // any attribute in it.
        std::function<void(MemoryVolume&, std::uint64_t record)> patch;
        std::uint32_t copyCode;
    } cases[] = {
        {"torn record", "/sizes/size-10000.bin", [](MemoryVolume& v, std::uint64_t r) { v.put<std::uint16_t>(r + 510, 0x1234); }, 1},
        {"attribute of length 0", "/sizes/size-10000.bin",
         [](MemoryVolume& v, std::uint64_t r) { v.put<std::uint32_t>(r + v.get<std::uint16_t>(r + 20) + 4, 0); }, 1},
        {"attribute longer than the record", "/sizes/size-10000.bin",
         [](MemoryVolume& v, std::uint64_t r) { v.put<std::uint32_t>(r + v.get<std::uint16_t>(r + 20) + 4, 4096); }, 1},
        {"data runs beyond the volume", "/big/few-mib.bin", RunsBeyondTheVolume, ERROR_INVALID_PARAMETER},
        {"run list with no end", "/big/few-mib.bin", RunListWithoutEnd, 11},
        {"compression unit beyond any cluster count", "/compressed/text.bin",
         [](MemoryVolume& v, std::uint64_t r) { v.put<std::uint8_t>(AttributeAt(v, r, 0x80) + 34, 40); }, 11},
        {"removed file whose runs leave the volume", "/doomed/large.bin", RunsBeyondTheVolume, JTE_UNABLE},
        {"removed file whose run list has no end", "/doomed/large.bin", RunListWithoutEnd, JTE_UNABLE},
        {"removed file larger than its runs", "/doomed/large.bin",
         [](MemoryVolume& v, std::uint64_t r) { v.put<std::uint64_t>(AttributeAt(v, r, 0x80) + 48, 1ull << 40); }, JTE_UNABLE},
        {"removed file whose last cluster another file took", "/doomed/large.bin",
         [this](MemoryVolume& v, std::uint64_t r) {
             // Two changes make the cluster truly taken: its bit is set, and a file in use is
             // pointed at it. The case after this one sets the bit alone and expects the copy to
             // succeed, so the bit by itself must not condemn a removed file.
             std::uint64_t last = MarkLastClusterInUse(v, r);
             SetFirstRunLcn(v, AttributeAt(v, RecordAt(v, InodeOf("/sizes/size-10000.bin")), 0x80), last);
         },
         JTE_FILE_OVERWRITTEN},
        // A writer that left the bit set while freeing the file: no record in use claims it.
        {"removed file whose last cluster is marked in use but no record claims it", "/doomed/large.bin",
         [](MemoryVolume& v, std::uint64_t r) { MarkLastClusterInUse(v, r); }, 0},
        {"size beyond the clusters of its runs", "/sizes/size-10000.bin",
         [](MemoryVolume& v, std::uint64_t r) {
             std::uint64_t data = AttributeAt(v, r, 0x80);
             // The allocated size is at 40 and the data size at 48. One byte more than the
             // allocation is the smallest impossible size: 12288 allocated bytes would get a size
             // of 12289.
             v.put<std::uint64_t>(data + 48, v.get<std::uint64_t>(data + 40) + 1);
         },
         JTE_SIZE_IMPOSSIBLE},
        {"size of 2^63 with as many clusters", "/sizes/size-10000.bin",
         [](MemoryVolume& v, std::uint64_t r) {
             std::uint64_t data = AttributeAt(v, r, 0x80);
             // Both sizes are raised together, so comparing one with the other finds nothing
             // wrong. The value has the top bit set and would be negative as a signed 64-bit
             // number.
             v.put<std::uint64_t>(data + 40, 1ull << 63);
             v.put<std::uint64_t>(data + 48, 1ull << 63);
         },
         JTE_SIZE_IMPOSSIBLE},
        {"removed file with no data attribute left", "/doomed/large.bin",
         [](MemoryVolume& v, std::uint64_t r) { v.put<std::uint32_t>(AttributeAt(v, r, 0x80), 0x70); }, JTE_UNABLE},
    };
    for (const Case& c : cases) {
        MemoryVolume image = Load();
        // Open sees the intact volume and the patch follows, so the codes below belong to the
        // handling of this one record.
        ASSERT_EQ(ntfs::Open(image.context()), 0u) << c.what;
        std::uint32_t record = InodeOf(c.path);
        c.patch(image, RecordAt(image, record));
        std::uint64_t clusters = 0;
        EXPECT_EQ(CopyOut(image.context(), record, clusters), c.copyCode) << c.what;
        std::vector<std::uint8_t> buffer(8192);
        // The length goes in as the buffer's room and comes back as the bytes delivered. It must
        // not grow past the room, whatever the record claims.
        std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
        std::uint32_t readCode = ntfs::Read(image.context(), record, 0, buffer.data(), &length);
        EXPECT_LE(length, buffer.size()) << c.what;
        // An impossible size is refused before any data moves, by the read and by the copy alike:
        // no bytes, no clusters.
        if (c.copyCode == JTE_SIZE_IMPOSSIBLE) {
            EXPECT_EQ(readCode, JTE_SIZE_IMPOSSIBLE) << c.what;
            EXPECT_EQ(length, 0u) << c.what;
            EXPECT_EQ(clusters, 0u) << c.what;
        }
        FileEntry entries[16];
        std::uint32_t count = 16;
        // Searches that meet the damaged record still end with 0: a bad record is no reason to
        // fail a listing. The count is set again between the two calls because each call
        // overwrites it with the number of entries found.
        EXPECT_EQ(ntfs::Find(image.context(), entries, record, &count), 0u) << c.what;
        count = 16;
        EXPECT_EQ(ntfs::FindDeleted(image.context(), entries, record, &count), 0u) << c.what;
        ntfs::Close(image.context());
    }
}

// A file's named streams (/ea/streams.txt holds one, "extra") with the record damaged:
// the stream query and a read of the stream end with a code, never reading outside the
// record.
// An MFT bitmap whose size ends before the records the MFT holds (120 bytes: records
// from 960 on): those records count as removed, and the check of their clusters
// against the records in use, which walks the bitmap's records, ends.
TEST_F(DamagedNtfs, MftBitmapShorterThanTheMft) {
    MemoryVolume image = Load();
    // Only the data size at 48 changes, not the bitmap's bytes or runs. 120 bytes * 8 bits cover
    // records 0 to 959. It is done before Open so that the reader never sees the full size.
    image.put<std::uint64_t>(AttributeAt(image, RecordAt(image, 0), 0xB0) + 48, 120);
    ASSERT_EQ(ntfs::Open(image.context()), 0u);
    const std::uint32_t record = InodeOf("/attrlist/target.bin");
    // A file with a lower number would still be covered by the bitmap, and the test would pass
    // without trying anything.
    ASSERT_GE(record, 960u);
    std::uint64_t clusters = 0;
    // No record the bitmap keeps claims its clusters: it is copied whole.
    EXPECT_EQ(CopyOut(image.context(), record, clusters), 0u);
    EXPECT_EQ(clusters, 1u) << "5000 bytes: one whole cluster and a part";
    ntfs::Close(image.context());
}

TEST_F(DamagedNtfs, DamagedStreamsEndWithACode) {
    // The first named data attribute of the record at r.
    auto namedData = [](MemoryVolume& v, std::uint64_t r) {
        for (std::uint64_t a = r + v.get<std::uint16_t>(r + 20); a < r + 1024;) {
            // Byte 9 is the length of the attribute's name, 0 for the file's main data, which has
            // the same type 0x80.
            if (v.get<std::uint32_t>(a) == 0x80 && v.get<std::uint8_t>(a + 9) != 0) return a;
            std::uint32_t length = v.get<std::uint32_t>(a + 4);
            if (length == 0) break;
            a += length;
        }
        ADD_FAILURE() << "no named data attribute";
        return r;
    };
    struct Case {
        const char* what;
        std::function<void(MemoryVolume&, std::uint64_t stream, std::uint64_t record)> patch;
        // The query and the read may differ. A broken stream in a sound record is left out of the
        // list with code 0, while reading it by ordinal fails. A torn record fails both.
        std::uint32_t queryCode;
        std::uint32_t streams;   // listed
        std::uint32_t readCode;  // of ordinal 1
    } cases[] = {
        {"intact", [](MemoryVolume&, std::uint64_t, std::uint64_t) {}, 0, 1, 0},
        {"torn record", [](MemoryVolume& v, std::uint64_t, std::uint64_t r) { v.put<std::uint16_t>(r + 510, 0x1234); },
         JTE_INODE_NOT_FOUND, 0, JTE_INODE_NOT_FOUND},
        {"name running past the attribute", [](MemoryVolume& v, std::uint64_t a, std::uint64_t) { v.put<std::uint8_t>(a + 9, 255); },
         0, 0, JTE_INTERNAL_ERROR},
        {"value longer than the record", [](MemoryVolume& v, std::uint64_t a, std::uint64_t) { v.put<std::uint32_t>(a + 16, 0x7FFFFFFF); },
         0, 0, JTE_INTERNAL_ERROR},
        {"attribute of length 0", [](MemoryVolume& v, std::uint64_t a, std::uint64_t) { v.put<std::uint32_t>(a + 4, 0); },
         0, 0, JTE_INTERNAL_ERROR},
        {"an extension record's header", [](MemoryVolume& v, std::uint64_t, std::uint64_t r) { v.put<std::uint64_t>(r + 32, 5); },
         JTE_INODE_NOT_FOUND, 0, JTE_INTERNAL_ERROR},
    };
    const std::uint32_t record = InodeOf("/ea/streams.txt");
    for (const Case& c : cases) {
        MemoryVolume image = Load();
        ASSERT_EQ(ntfs::Open(image.context()), 0u) << c.what;
        const std::uint64_t at = RecordAt(image, record);
        // The stream is looked up while the record is still intact. After a patch such as the
        // length of 0, the walk could not be relied on to find it.
        c.patch(image, namedData(image, at), at);
        StreamEntry streams[4];
        std::uint32_t count = 4;
        EXPECT_EQ(ntfs::QueryStreams(image.context(), record, streams, &count), c.queryCode) << c.what;
        EXPECT_EQ(count, c.streams) << c.what;
        std::vector<std::uint8_t> buffer(8192);
        std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
        // The last argument picks the stream by ordinal. The main data of the same file would
        // still be readable in some cases, so a wrong fallback to it would show as code 0.
        EXPECT_EQ(ntfs::Read(image.context(), record, 0, buffer.data(), &length, 1), c.readCode) << c.what;
        if (c.readCode != 0) {
            EXPECT_EQ(length, 0u) << c.what;
        }
        std::uint64_t clusters = 0;
        int fd = memfd_create("stream", MFD_CLOEXEC);
        // The copy has to fail exactly when the read does. Its code is not compared, so the two
        // may give different ones.
        EXPECT_EQ(ntfs::ReadAll(image.context(), 0, static_cast<std::uint32_t>(fd), record, &clusters, false, 1) != 0,
                  c.readCode != 0) << c.what;
        close(fd);
        ntfs::Close(image.context());
    }
}

TEST_F(DamagedNtfs, DeletedScanStaysInsideTheMftItsRunsHold) {
    struct Case {
        const char* what;
        std::function<void(MemoryVolume&, std::uint64_t mftData)> patch;
    } cases[] = {
        {"MFT data size of 2^50 bytes", [](MemoryVolume& v, std::uint64_t a) { v.put<std::uint64_t>(a + 48, 1ull << 50); }},
        {"MFT run far longer than the volume",
         [](MemoryVolume& v, std::uint64_t a) {
             v.put<std::uint64_t>(a + 48, 1ull << 50);
             // The highest VCN is raised as well, so that the header does not contradict the huge
             // size: 2^50 bytes need 2^38 clusters of 4096.
             v.put<std::uint64_t>(a + 24, (1ull << 40) - 1);
             std::uint64_t runs = RunsOf(v, a);
             std::uint8_t header = v.get<std::uint8_t>(runs);
             for (unsigned i = 0; i < (header & 0x0Fu); ++i) v.put<std::uint8_t>(runs + 1 + i, 0xFF);
             v.put<std::uint8_t>(runs + (header & 0x0Fu), 0x00);  // keep the length positive
         }},
    };
    for (const Case& c : cases) {
        MemoryVolume image = Load();
        c.patch(image, AttributeAt(image, RecordAt(image, 0), 0x80));
        ASSERT_EQ(ntfs::Open(image.context()), 0u) << c.what;
        std::vector<FileEntry> entries(16);
        std::uint32_t count = 16;
        // What is tested is that the call returns at all, and with no more entries than the 16
        // there is room for.
        EXPECT_EQ(ntfs::FindDeleted(image.context(), entries.data(), 1000, &count), 0u) << c.what;
        EXPECT_LE(count, 16u) << c.what;
        ntfs::Close(image.context());
    }
}

// Live files of ntfs-deleted.img freed the way a writer that leaves their records whole
// frees them: the in-use flags of the base and extension records cleared, their sequence
// numbers raised, every cluster marked free. listed-y.bin runs on in extension records;
// the long-named file keeps its DOS name in an extension record.
TEST_F(DamagedNtfs, FreedFilesAreListedAndCopiedWhileTheirRecordsAreStillTheirOwn) {
    const fixtures::Manifest& deleted = fixtures::LoadManifest("ntfs-deleted.img");
    // This MFT lies in several pieces: record positions come from its run list.
    auto freeFile = [](MemoryVolume& v, std::uint32_t inode) {
        std::vector<std::uint64_t> positions;
        // The volume is opened just long enough to take the MFT's run list and closed before any
        // patch. The test opens it again later and so starts from the patched bytes.
        EXPECT_EQ(ntfs::Open(v.context()), 0u);
        ntfs::MftMap map = ntfs::MapMft(v.context());
        ntfs::Close(v.context());
        for (std::uint64_t n = 0; n < map.records; ++n) {
            // Four 1024-byte records fit in a 4096-byte cluster. Record 13 is in VCN 3, at byte
            // 1024 of that cluster. A record with no run gets position 0, which the search below
            // skips.
            const ntfs::Run* run = map.runs.find(n / 4);
            positions.push_back(run == nullptr ? 0 : (run->lcn + n / 4 - run->vcn) * 4096 + n % 4 * 1024);
        }
        std::vector<std::uint64_t> records{positions.at(inode)};
        // Extension records are found by their base reference at 32, whose low 48 bits are the
        // base's number. The record's own number at 44 must match too, so that stale or unused
        // bytes are not taken for a record. The search starts at 16, after the records reserved
        // for the system. The base record stays first in the result.
        for (std::uint64_t n = 16; n < positions.size(); ++n) {
            std::uint64_t at = positions[n];
            if (at != 0 && v.get<std::uint32_t>(at + 44) == n && (v.get<std::uint64_t>(at + 32) & 0xFFFFFFFFFFFFull) == inode)
                records.push_back(at);
        }
        for (std::uint64_t at : records) {
            // Bit 0 of the flags at 22 means in use. The other bits stay, among them the one that
            // marks a directory.
            v.put<std::uint16_t>(at + 22, static_cast<std::uint16_t>(v.get<std::uint16_t>(at + 22) & ~1u));
            // The extension records' references to their base keep the old sequence number, now
            // one behind. The reader must accept that single step as the mark of the removal
            // itself.
            v.put<std::uint16_t>(at + 16, static_cast<std::uint16_t>(v.get<std::uint16_t>(at + 16) + 1));
        }
        std::uint64_t bitmap = ClusterAt(v, FirstRunLcn(v, AttributeAt(v, RecordAt(v, 6), 0x80)));
        // With one bit per cluster, this clears the map for the whole image. No cluster counts as
        // taken, so a refused copy can come only from the state of the records.
        for (std::uint64_t i = 0; i < v.bytes().size() / 4096 / 8; ++i) v.put<std::uint8_t>(bitmap + i, 0);
        return records;
    };
    using Records = const std::vector<std::uint64_t>&;
    struct Case {
        const char* what;
        const char* path;
        std::function<void(MemoryVolume&, Records records)> patch;
        std::uint32_t copyCode;
    } cases[] = {
        {"extension records intact", "/keep/listed-y.bin",
         [](MemoryVolume&, Records r) { EXPECT_GT(r.size(), 2u) << "extension records"; }, 0},
        {"an extension record now another file's", "/keep/listed-y.bin",
         [](MemoryVolume& v, Records r) { v.put<std::uint32_t>(r.back() + 32, 5); }, JTE_UNABLE},
        {"an extension record freed and taken again since", "/keep/listed-y.bin",
         [](MemoryVolume& v, Records r) {
             // Bytes 38 and 39 are the sequence half of the base reference. Seven steps away, it
             // no longer names this file's record, though the record number in it is still right.
             v.put<std::uint16_t>(r.back() + 38, static_cast<std::uint16_t>(v.get<std::uint16_t>(r.back() + 38) + 7));
         },
         JTE_UNABLE},
        {"a long name beside a DOS name", "/keep/Long Name With Spaces.txt", [](MemoryVolume&, Records) {}, 0},
    };
    for (const Case& c : cases) {
        const fixtures::Entry* file = deleted.find(c.path);
        ASSERT_NE(file, nullptr) << c.path;
        ASSERT_FALSE(file->deleted) << c.path;
        MemoryVolume image = MemoryVolume::FromFile(fixtures::ImagePath("ntfs-deleted.img"));
        // The file is freed first, then the patch gets the list of its records. That list is a
        // temporary that lives until this statement ends, so a patch may use the reference but not
        // keep it.
        c.patch(image, freeFile(image, file->inode));
        ASSERT_EQ(ntfs::Open(image.context()), 0u) << c.what;
        std::vector<FileEntry> entries(1);
        std::uint32_t count = 1;
        // The scan starts at the file's own number with room for one entry, so the entry that
        // comes back has to be this file.
        ASSERT_EQ(ntfs::FindDeleted(image.context(), entries.data(), file->inode, &count), 0u) << c.what;
        ASSERT_EQ(count, 1u) << c.what;
        EXPECT_EQ(entries[0].inode, file->inode) << c.what;
        EXPECT_EQ(entries[0].size, file->size) << c.what;
        // Name and size are checked even where the copy is refused below: a file can be listed
        // although its data is no longer complete.
        EXPECT_EQ(entries[0].name, file->name()) << c.what;
        int fd = memfd_create("copy", MFD_CLOEXEC);
        std::uint64_t clusters = 0;
        EXPECT_EQ(ntfs::ReadAll(image.context(), 0, static_cast<std::uint32_t>(fd), file->inode, &clusters), c.copyCode)
            << c.what;
        if (c.copyCode == 0) {
            std::vector<std::uint8_t> bytes(file->size);
            EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
            // The digest comes from the manifest entry of the live file, so the copy must equal
            // the content from before the removal.
            EXPECT_EQ(testing_support::Sha256Hex(bytes), *file->sha256) << c.what;
        }
        close(fd);
        ntfs::Close(image.context());
    }
}

// /doomed/tree/sub/two.bin was removed with its folders: the folder query goes up through
// freed directories and gives up where one is no longer the record its child names.
// Where the chain breaks, the orphan's path starts with a folder named for the record
// number its child's reference gave ("{tree}" below).
TEST_F(DamagedNtfs, FolderQueryStopsWhereAParentIsAnotherRecordByNow) {
    // The parent reference in the first file name of the record at r.
    auto parentReference = [](MemoryVolume& v, std::uint64_t r) {
        // A file name attribute is resident: its value offset is at 20, and the value begins with
        // the parent reference, the record number in the low 48 bits and the sequence number in
        // the top 16.
        std::uint64_t name = AttributeAt(v, r, 0x30);
        return name + v.get<std::uint16_t>(name + 20);
    };
    struct Case {
        const char* what;
        std::function<void(MemoryVolume&, std::uint64_t sub, std::uint64_t tree)> patch;
        const char* folder;
    } cases[] = {
        {"every folder still its own", [](MemoryVolume&, std::uint64_t, std::uint64_t) {}, "/doomed/tree/sub"},
        {"a freed folder taken again since",
         [](MemoryVolume& v, std::uint64_t, std::uint64_t tree) {
             // Freeing a record can itself raise its number by one, which must still count as the
             // same folder. Two more steps cannot be explained by the removal.
             v.put<std::uint16_t>(tree + 16, static_cast<std::uint16_t>(v.get<std::uint16_t>(tree + 16) + 2));
         },
         "/{tree}/sub"},
        {"a folder record that is a file now",
         [](MemoryVolume& v, std::uint64_t, std::uint64_t tree) {
             // Bit 1 of the flags marks a directory. The sequence number still matches here, so
             // only the kind of record gives the change away.
             v.put<std::uint16_t>(tree + 22, static_cast<std::uint16_t>(v.get<std::uint16_t>(tree + 22) & ~2u));
         },
         "/{tree}/sub"},
        {"two folders that name each other as parent",
         [&](MemoryVolume& v, std::uint64_t sub, std::uint64_t tree) {
             std::uint64_t subNumber = v.get<std::uint32_t>(sub + 44);
             // The sub folder already names tree as its parent, and now tree names sub. The
             // reference carries sub's current sequence number, so it passes that check and the
             // loop itself has to be noticed. For record 70 with sequence 3 the value is
             // 0x0003000000000046.
             v.put<std::uint64_t>(parentReference(v, tree), std::uint64_t{v.get<std::uint16_t>(sub + 16)} << 48 | subNumber);
         },
         ""},
    };
    for (const Case& c : cases) {
        MemoryVolume image = Load();
        c.patch(image, RecordAt(image, InodeOf("/doomed/tree/sub")), RecordAt(image, InodeOf("/doomed/tree")));
        ASSERT_EQ(ntfs::Open(image.context()), 0u) << c.what;
        // Filled beforehand, so that the empty answer expected for the loop must really be written
        // and is not just an untouched buffer.
        char folder[256] = "x";
        EXPECT_EQ(ntfs::QueryFolder(image.context(), InodeOf("/doomed/tree/sub/two.bin"), folder, sizeof folder), 0u)
            << c.what;
        std::string expected = c.folder;
        if (auto at = expected.find("{tree}"); at != std::string::npos)
            expected.replace(at, 6, std::to_string(InodeOf("/doomed/tree")));
        EXPECT_EQ(std::string(folder), expected) << c.what;
        ntfs::Close(image.context());
    }
}

TEST_F(DamagedNtfs, DamagedIndexBlocksEndTheListing) {
    MemoryVolume image = Load();
    // Every index block's first entry claims a length of 0.
    std::vector<std::uint8_t>& bytes = image.bytes();
    // Blocks are found by their signature at every 4096-byte step of the image, with no need to
    // follow any directory's runs.
    for (std::size_t at = 0; at + 4096 <= bytes.size(); at += 4096) {
        if (std::memcmp(&bytes[at], "INDX", 4) != 0) continue;
        // The index header starts at 24, and its first field is the offset of the first entry
        // counted from there: a value of 40 puts the entry at byte 64 of the block. The entry's
        // length is at 8 in it, and a reader that adds a length of 0 never moves on.
        std::size_t first = at + 24 + image.get<std::uint32_t>(at + 24);
        image.put<std::uint16_t>(first + 8, 0);
    }
    ASSERT_EQ(ntfs::Open(image.context()), 0u);
    std::vector<FileEntry> entries(2000);
    std::uint32_t count = 2000;
    EXPECT_EQ(ntfs::ReadDir(image.context(), entries.data(), InodeOf("/wide1000"), &count, 0), JTE_DIRECTORY_INCOMPLETE);
    // The buffer has room for 2000 entries and the directory holds 1000 files, so a walk that gave
    // the same entry again and again would exceed this bound.
    EXPECT_LT(count, 1100u);
    ntfs::Close(image.context());
}

// Each structure the reader reaches, with the read that covers it failing (code 23) or
// coming up short at it (the device layer then answers 87).
TEST_F(DamagedNtfs, ReadFailures) {
    enum class Op { Open, Copy, ListWide, ListRoot };
    struct Case {
        const char* what;
        // Gives the byte position to break. It is a function because the position depends on the
        // loaded image.
        std::function<std::uint64_t(MemoryVolume&)> where;
        bool shorten;
        Op op;
        std::uint32_t code;
        bool someDelivered;  // entries listed, bytes copied
    };
    const char* const kFile = "/big/few-mib.bin";
    auto recordOf = [this](const char* path) {
        // The path and the fixture pointer are captured by value, since the returned function runs
        // after recordOf has ended.
        return [this, path](MemoryVolume& v) { return RecordAt(v, InodeOf(path)); };
    };
    // The first cluster of the first run of the data (or index allocation) attribute.
    auto firstClusterOf = [this](const char* path, std::uint32_t type = 0x80) {
        return [this, path, type](MemoryVolume& v) {
            std::uint64_t data = AttributeAt(v, RecordAt(v, InodeOf(path)), type);
            std::uint64_t runs = data + v.get<std::uint16_t>(data + 32);
            std::uint8_t header = v.get<std::uint8_t>(runs);
            std::uint64_t lcn = 0;
            for (int i = 0; i < (header >> 4); ++i)
                lcn |= std::uint64_t{v.get<std::uint8_t>(runs + 1 + (header & 0x0F) + i)} << (8 * i);
            return lcn * v.get<std::uint16_t>(11) * v.get<std::uint8_t>(13);
        };
    };
    const Case cases[] = {
        {"boot sector", [](MemoryVolume&) { return std::uint64_t{0}; }, false, Op::Open, ERROR_NOT_DOS_DISK, false},
        {"the MFT's own record", [this](MemoryVolume& v) { return RecordAt(v, 0); }, false, Op::Open,
         ERROR_NOT_DOS_DISK, false},
        {"the MFT's own record short", [this](MemoryVolume& v) { return RecordAt(v, 0); }, true, Op::Open,
         ERROR_NOT_DOS_DISK, false},
        {"a file's record", recordOf(kFile), false, Op::Copy, 1, false},
        {"a file's first cluster", firstClusterOf(kFile), false, Op::Copy, 23, false},
        {"a file's first cluster short", firstClusterOf(kFile), true, Op::Copy, 87, false},
        {"the root directory's record", [this](MemoryVolume& v) { return RecordAt(v, 5); }, false, Op::ListRoot, 0,
         false},
        // The index allocation is read whole: one block that fails loses every entry in it.
        {"an index block of a large directory", firstClusterOf("/wide1000", 0xA0), false, Op::ListWide, JTE_DIRECTORY_INCOMPLETE, false},
    };
    for (const Case& c : cases) {
        MemoryVolume image = Load();
        // Cases about later steps open a sound volume first, so that the failure is met by the
        // copy or the listing. Cases about Open leave the call to the switch below.
        if (c.op != Op::Open) {
            ASSERT_EQ(ntfs::Open(image.context()), 0u) << c.what;
        }
        // The position is worked out before the failure is set up, so the lookup itself does not
        // depend on the broken read.
        std::uint64_t offset = c.where(image);
        if (c.shorten) image.shortenAt(offset);
        else image.failAt(offset);
        std::uint32_t code = 0;
        bool delivered = false;
        std::vector<FileEntry> entries(2000);
        std::uint32_t count = 2000;
        switch (c.op) {
        case Op::Open: code = ntfs::Open(image.context()); break;
        case Op::Copy: {
            std::uint64_t clusters = 0;
            code = CopyOut(image.context(), InodeOf(kFile), clusters);
            delivered = clusters > 0;
            break;
        }
        case Op::ListWide:
        case Op::ListRoot:
            // Record 5 is the root directory. When its record cannot be read the listing gives
            // code 0 and no entries, while a lost index block of the large directory gives
            // JTE_DIRECTORY_INCOMPLETE.
            code = ntfs::ReadDir(image.context(), entries.data(), c.op == Op::ListRoot ? 5 : InodeOf("/wide1000"), &count,
                                 0);
            delivered = count > 0;
            // For the large directory the bound is its number of files: a full listing would mean
            // that the failure was never met.
            EXPECT_LT(count, c.op == Op::ListRoot ? 2000u : 1000u) << c.what << ": a directory of 1000 files";
            break;
        }
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(delivered, c.someDelivered) << c.what;
        ntfs::Close(image.context());
    }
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
    // Length and first cluster are decoded here from the run's bytes, both lowest byte first, the
    // length ahead of the offset.
    for (unsigned i = 0; i < lengthBytes; ++i) length |= std::uint64_t{image.get<std::uint8_t>(runs + 1 + i)} << (8 * i);
    for (unsigned i = 0; i < offsetBytes; ++i)
        first |= std::uint64_t{image.get<std::uint8_t>(runs + 1 + lengthBytes + i)} << (8 * i);
    // The bad cluster is number 10 of the file. It has to lie inside the first run, or first + 10
    // would belong to something else.
    ASSERT_GT(length, 20u) << "a first run of 20 clusters";
    // Clusters 0 to 9 can be read and cluster 10 cannot, which is why the count and the output
    // below are exactly ten clusters.
    image.failReadsOf((first + 10) * 4096);
    int fd = memfd_create("copy", MFD_CLOEXEC);
    std::uint64_t clusters = 0;
    EXPECT_EQ(ntfs::ReadAll(image.context(), 0, static_cast<std::uint32_t>(fd), record, &clusters), 23u);
    EXPECT_EQ(clusters, 10u);
    // The end position of the memory file is its size, so bytes written past the tenth cluster
    // would show too.
    std::string bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    ASSERT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    close(fd);
    ASSERT_EQ(bytes.size(), 10u * 4096);
    std::vector<std::uint8_t> expected(10 * 4096);
    std::uint32_t want = static_cast<std::uint32_t>(expected.size());
    // No read reaches this position, so the failure is switched off and the same ten clusters can
    // be read back for the comparison.
    image.failReadsOf(UINT64_MAX);
    ASSERT_EQ(ntfs::Read(image.context(), record, 0, expected.data(), &want), 0u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
    ntfs::Close(image.context());
}
