// The directory tree's slots on a real volume: the headers of a root and a page, and the
// name chains of the entries whose names fill one slot, two, or many (the legacy head slot
// holds 13 characters, a continuation 15), as written and with their chains damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dtree.h"
#include "fixtures.h"
#include "inode.h"
#include "jfs_reader.h"
#include "memory_volume.h"
#include "tree_walks.h"
#include "volume_access.h"

using testing_support::MemoryVolume;

namespace {

std::string Ascii(const std::vector<std::uint16_t>& name) {
    std::string text;
    for (std::uint16_t c : name)
        if (c != 0) text.push_back(static_cast<char>(c));
    return text;
}

// The leaf page of the legacy volume's /names, read where its root points, with the
// block it was read from.
class NamesFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(jfs::Open(image.context(), {}), 0u);
        const std::uint32_t names = fixtures::LoadManifest("jfs-legacy.img").find("/names")->inode;
        ASSERT_EQ(jfs::ReadInode(image.context(), names, inode), 0u);
        auto root = jfs::DtreeNode::OpenRoot(jfs::TreeRootOf(platform::ByteView(inode, jfs::kInodeSize)));
        ASSERT_TRUE(root && !root->leaf() && root->entryCount() == 1);
        block = root->childOf(*root->entrySlot(0))->address;
        page.resize(jfs::kPageSize);
        ASSERT_EQ(jfs::ReadPageAt(image.context(), block, page.data()), 0u);
    }
    void TearDown() override { jfs::Close(image.context()); }

    std::optional<jfs::DtreeNode> Page() { return jfs::DtreeNode::OpenPage(platform::ByteView(page.data(), page.size())); }
    // Slot of the head of the entry named `name`.
    int HeadOf(const std::string& name) {
        auto node = Page();
        for (int i = 0; node && i < node->entryCount(); ++i) {
            auto slot = node->entrySlot(i);
            auto entry = slot ? jfs::AssembleName(*node, *slot, jfs::LeafLayout::Legacy) : std::nullopt;
            if (entry && Ascii(entry->name) == name) return *slot;
        }
        ADD_FAILURE() << name << " not in the page";
        return 1;
    }

    MemoryVolume image = MemoryVolume::FromFile(fixtures::ImagePath("jfs-legacy.img"));
    std::uint8_t inode[jfs::kInodeSize] = {};
    std::uint64_t block = 0;
    std::vector<std::uint8_t> page;
};

jfs::dtree::ChainEnd Walk(const jfs::DtreeNode& node, int head, std::string& name, int slotCount = -1) {
    name.clear();
    return jfs::dtree::WalkNameChain([&node](int s) { return node.slot(s); }, head,
                                     slotCount < 0 ? node.slotCount() : slotCount, jfs::LeafLayout::Legacy,
                                     [&name](const platform::ByteView& bytes, std::size_t at, std::size_t count) {
                                         for (std::size_t i = 0; i < count; ++i)
                                             name.push_back(static_cast<char>(*bytes.u16(at + 2 * i)));
                                         return true;
                                     });
}

}  // namespace

TEST_F(NamesFolder, HeadersOfTheRootAndThePage) {
    auto root = jfs::dtree::DecodeRootHeader(jfs::TreeRootOf(platform::ByteView(inode, jfs::kInodeSize)));
    ASSERT_TRUE(root);
    EXPECT_NE(root->flag & jfs::dtree::kRoot, 0);
    EXPECT_NE(root->flag & jfs::dtree::kInternal, 0);
    EXPECT_EQ(root->parent, jfs::kRootDirectory);
    EXPECT_EQ(root->count, 1);

    auto header = jfs::dtree::DecodePageHeader(platform::ByteView(page.data(), page.size()));
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->leaf());
    EXPECT_EQ(header->self.address, block);  // a page says where it lies
    EXPECT_EQ(header->nextSibling, 0u);      // the only leaf
    EXPECT_EQ(header->count, fixtures::LoadManifest("jfs-legacy.img").children("/names", true).size());
    EXPECT_GE(header->tableSlot, 1);

    // Shorter than the header slot: nothing, never a read past the bytes given.
    EXPECT_FALSE(jfs::dtree::DecodePageHeader(platform::ByteView(page.data(), jfs::dtree::kSlotSize - 1)));
    EXPECT_FALSE(jfs::dtree::DecodeRootHeader(platform::ByteView(inode + 224, jfs::dtree::kSlotSize - 1)));
}

TEST_F(NamesFolder, EachNameTakesTheSlotsItsLengthNeeds) {
    const struct {
        const char* name;
        std::size_t slots;
    } cases[] = {
        {"n013-abcdefgh", 1},                  // fills the head slot
        {"n014-abcdefghi", 2},                 // one character over
        {"n028-abcdefghijklmnopqrstuvw", 2},   // fills a continuation
        {"n029-abcdefghijklmnopqrstuvwx", 3},  // one character over again
        {"n100-abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopq", 7},
    };
    auto node = Page();
    ASSERT_TRUE(node);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name;
        const jfs::dtree::ChainEnd end = Walk(*node, HeadOf(c.name), name);
        EXPECT_TRUE(end.whole);
        EXPECT_EQ(end.slots.count(), c.slots);
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(NamesFolder, ADamagedChainEndsTheNameInsideTheNode) {
    const std::string n029 = "n029-abcdefghijklmnopqrstuvwx", n028 = "n028-abcdefghijklmnopqrstuvw";
    const int head = HeadOf(n029), fullHead = HeadOf(n028);
    const std::size_t headAt = jfs::dtree::SlotOffset(head);
    const int first = static_cast<std::int8_t>(page[headAt + jfs::dtree::kEntryNextAt]);
    const std::size_t firstAt = jfs::dtree::SlotOffset(first);
    const struct {
        const char* what;
        int head;
        std::size_t at;
        std::uint8_t value;
        std::string handed;  // what of the name the walk hands on
    } cases[] = {
        {"the head names itself", head, headAt + jfs::dtree::kEntryNextAt, static_cast<std::uint8_t>(head),
         n029.substr(0, 13)},
        {"the head names the header slot", head, headAt + jfs::dtree::kEntryNextAt, 0, n029.substr(0, 13)},
        {"the head names no slot (-1)", head, headAt + jfs::dtree::kEntryNextAt, 0xFF, n029.substr(0, 13)},
        {"the continuation names the head", head, firstAt + jfs::dtree::kContinuationNextAt,
         static_cast<std::uint8_t>(head), n029.substr(0, 28)},
        {"the continuation names a slot past the page", head, firstAt + jfs::dtree::kContinuationNextAt, 0x80,
         n029.substr(0, 28)},
        {"the length is one more than the chain holds", fullHead,
         jfs::dtree::SlotOffset(fullHead) + jfs::dtree::kEntryLengthAt, 29, n028},
    };
    const std::vector<std::uint8_t> pristine = page;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        page = pristine;
        page[c.at] = c.value;
        auto node = Page();
        ASSERT_TRUE(node);
        std::string name;
        EXPECT_FALSE(Walk(*node, c.head, name).whole);
        EXPECT_EQ(name, c.handed);
        // The reader's entry keeps what the chain gave and fills the rest of the length with 0.
        auto entry = jfs::AssembleName(*node, c.head, jfs::LeafLayout::Legacy);
        ASSERT_TRUE(entry);
        EXPECT_EQ(Ascii(entry->name), c.handed);
        EXPECT_EQ(entry->name.size(), std::size_t{page[jfs::dtree::SlotOffset(c.head) + jfs::dtree::kEntryLengthAt]} + 1);
    }
}

TEST_F(NamesFolder, AHeadOutsideTheNodeGivesNothing) {
    auto node = Page();
    ASSERT_TRUE(node);
    std::string name;
    for (int head : {-1, 0, node->slotCount(), 200}) {
        SCOPED_TRACE(head);
        const jfs::dtree::ChainEnd end = Walk(*node, head, name);
        EXPECT_FALSE(end.whole);
        EXPECT_TRUE(end.slots.none());
        EXPECT_FALSE(jfs::AssembleName(*node, head, jfs::LeafLayout::Legacy));
    }
    // A node said to have more slots than a page can hold is not walked at all.
    EXPECT_FALSE(Walk(*node, HeadOf("n013-abcdefgh"), name, jfs::dtree::kPageSlots + 1).whole);
}
