// The structures of the inline log on a real volume: its superblock, the header and
// trailer of each page, and the descriptors of the records a page ends with; then the
// same decoders on damaged bytes, which they refuse without reading past what they are
// given.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "fixtures.h"
#include "jfs_reader.h"
#include "log_records.h"
#include "memory_volume.h"
#include "volume_access.h"

using testing_support::MemoryVolume;

namespace {

constexpr std::size_t kDataSize = jfs::kPageSize - jfs::LogPage::kHeaderSize - jfs::LogPage::kTrailerSize;

// The legacy volume's inline log, read whole.
class InlineLog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
        const jfs::Extent log = jfs::LoadReaderState(image.context()).inlineLog;
        ASSERT_TRUE(log.present());
        bytes.resize(std::size_t{log.length} * image.context()->blockSize);
        ASSERT_EQ(jfs::ReadAligned(image.context(), *jfs::BlockAddress(image.context(), log.address),
                                   static_cast<std::uint32_t>(bytes.size()), bytes.data()),
                  0u);
    }
    void TearDown() override { jfs::Close(image.context()); }

    platform::ByteView Page(std::size_t index) const {
        return platform::ByteView(bytes.data() + index * jfs::kPageSize, jfs::kPageSize);
    }
    std::size_t Pages() const { return bytes.size() / jfs::kPageSize; }

    MemoryVolume image = MemoryVolume::FromFile(fixtures::ImagePath("jfs-legacy.img"));
    std::vector<std::uint8_t> bytes;
};

// The descriptors of the records that end in `page`, from its end of records backwards,
// as long as a record lies whole inside the page's data.
std::vector<jfs::LogDescriptor> RecordsEndingIn(const platform::ByteView& page, const jfs::LogPage& decoded) {
    std::vector<jfs::LogDescriptor> records;
    const platform::ByteView data = *page.sub(jfs::LogPage::kHeaderSize, kDataSize);
    for (std::size_t end = decoded.endOfRecords; end >= jfs::LogDescriptor::kSize;) {
        const std::size_t at = end - jfs::LogDescriptor::kSize;
        auto descriptor = jfs::DecodeLogDescriptor(*data.sub(at, jfs::LogDescriptor::kSize));
        if (!descriptor || descriptor->length > at) break;
        records.push_back(*descriptor);
        end = at - descriptor->length;
    }
    return records;
}

}  // namespace

TEST_F(InlineLog, SuperblockGivesTheLogsSize) {
    auto superblock = jfs::DecodeLogSuperblock(Page(1));
    ASSERT_TRUE(superblock);
    EXPECT_EQ(superblock->pages, Pages());  // the inline log's extent, in log pages
    EXPECT_LT(superblock->end, bytes.size());
}

TEST_F(InlineLog, PagesFollowInSequenceAndEndWithRecordsTheNamesUse) {
    std::size_t decoded = 0;
    std::set<std::uint16_t> types;
    bool directoryImage = false;
    for (std::size_t index = 2; index < Pages(); ++index) {
        auto page = jfs::DecodeLogPage(Page(index), jfs::kPageSize);
        if (!page) continue;  // a page the log has not reached yet
        ++decoded;
        EXPECT_LE(page->endOfRecords, kDataSize);
        for (const jfs::LogDescriptor& record : RecordsEndingIn(Page(index), *page)) {
            types.insert(record.type);
            // Every image of a directory node the kernel logs is made of whole 32-byte slots.
            if (record.type == jfs::LogDescriptor::kRedoPage && record.directoryTree()) {
                EXPECT_EQ(record.lineLog2, 5);
                EXPECT_GE(record.inode, jfs::kRootDirectory);
                directoryImage = true;
            }
        }
    }
    EXPECT_GT(decoded, 0u);
    EXPECT_TRUE(directoryImage);
    EXPECT_EQ(types.count(jfs::LogDescriptor::kCommit), 1u);
    EXPECT_EQ(types.count(jfs::LogDescriptor::kUpdateMap), 1u);
}

TEST(LogRecordsDamaged, DecodersRefuseWhatDoesNotFit) {
    std::vector<std::uint8_t> page(jfs::kPageSize, 0);
    auto put16 = [&page](std::size_t at, std::uint16_t value) { std::memcpy(page.data() + at, &value, 2); };
    auto put32 = [&page](std::size_t at, std::uint32_t value) { std::memcpy(page.data() + at, &value, 4); };
    const std::size_t trailer = jfs::kPageSize - jfs::LogPage::kTrailerSize;
    // A sound page: sequence 7, records ending 100 bytes into the data area.
    auto sound = [&] {
        std::fill(page.begin(), page.end(), 0);
        for (std::size_t at : {std::size_t{0}, trailer}) {
            put32(at + jfs::LogPage::kSequenceAt, 7);
            put16(at + jfs::LogPage::kEndOfRecordsAt, jfs::LogPage::kHeaderSize + 100);
        }
    };
    const platform::ByteView view(page.data(), page.size());
    sound();
    ASSERT_TRUE(jfs::DecodeLogPage(view, jfs::kPageSize));
    EXPECT_EQ(jfs::DecodeLogPage(view, jfs::kPageSize)->endOfRecords, 100u);
    const struct {
        const char* what;
        std::size_t at;
        std::uint16_t value;
    } pages[] = {
        {"the trailer's sequence differs", trailer + jfs::LogPage::kSequenceAt, 8},
        {"the trailer's end of records differs", trailer + jfs::LogPage::kEndOfRecordsAt, 120},
        {"the end of records lies in the header", jfs::LogPage::kEndOfRecordsAt, 4},
        {"the end of records lies in the trailer", jfs::LogPage::kEndOfRecordsAt, jfs::kPageSize - 4},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(c.what);
        sound();
        put16(c.at, c.value);
        if (c.at == jfs::LogPage::kEndOfRecordsAt) put16(trailer + c.at, c.value);  // both agree, both wrong
        EXPECT_FALSE(jfs::DecodeLogPage(view, jfs::kPageSize));
    }
    sound();
    EXPECT_FALSE(jfs::DecodeLogPage(platform::ByteView(page.data(), jfs::kPageSize - 1), jfs::kPageSize));

    // The superblock: its magic and a 4096-byte block size, inside the bytes given.
    std::fill(page.begin(), page.end(), 0);
    put32(jfs::LogSuperblock::kMagicAt, jfs::LogSuperblock::kMagic);
    put32(jfs::LogSuperblock::kPagesAt, 2048);
    put32(jfs::LogSuperblock::kBlockSizeAt, jfs::kPageSize);
    ASSERT_TRUE(jfs::DecodeLogSuperblock(view));
    EXPECT_EQ(jfs::DecodeLogSuperblock(view)->pages, 2048u);
    EXPECT_FALSE(jfs::DecodeLogSuperblock(platform::ByteView(page.data(), jfs::LogSuperblock::kEndAt + 3)));
    put32(jfs::LogSuperblock::kBlockSizeAt, 512);
    EXPECT_FALSE(jfs::DecodeLogSuperblock(view));
    put32(jfs::LogSuperblock::kBlockSizeAt, jfs::kPageSize);
    put32(jfs::LogSuperblock::kMagicAt, 0x12345678);
    EXPECT_FALSE(jfs::DecodeLogSuperblock(view));

    // A descriptor is 36 bytes: one byte short is none.
    EXPECT_TRUE(jfs::DecodeLogDescriptor(platform::ByteView(page.data(), jfs::LogDescriptor::kSize)));
    EXPECT_FALSE(jfs::DecodeLogDescriptor(platform::ByteView(page.data(), jfs::LogDescriptor::kSize - 1)));
}
