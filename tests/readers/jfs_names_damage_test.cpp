// The names of deleted files when what they come from is damaged: a freed entry that no
// longer matches the log, log pages whose header and trailer disagree. Each case patches
// a real volume in memory; a file either keeps its own name or gets none.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "fixtures.h"
#include "jfs/directory.h"
#include "jfs/names_pass.h"
#include "jfs_reader.h"
#include "memory_volume.h"
#include "volume_access.h"

using testing_support::MemoryVolume;

namespace {

// Set during static initialisation, before a test can open a volume; the result is kept so that a
// missing locale stops the test at its first assertion.
const bool kUtf8Locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;

// Offset of the first UCS-2 copy of `text` within [from, from + span).
std::uint64_t FindText(MemoryVolume& image, std::uint64_t from, std::uint64_t span, const std::string& text) {
    // Moves by one byte, so no alignment is assumed, and stops where the whole text would no
    // longer fit: the 18 bytes of "small.txt" in a span of 288 are last tried at from + 270.
    for (std::uint64_t at = from; at + 2 * text.size() <= from + span; ++at) {
        bool same = true;
        for (std::size_t i = 0; i < text.size() && same; ++i)
            same = image.get<std::uint16_t>(at + 2 * i) == static_cast<std::uint8_t>(text[i]);
        if (same) return at;
    }
    // The failure is not fatal; returning the start of the range gives the caller an offset to go
    // on with in a test that has already failed.
    ADD_FAILURE() << text << " not found";
    return from;
}

std::uint64_t DinodeAt(MemoryVolume& image, std::uint32_t inode) {
    std::uint64_t address = 0;
    EXPECT_EQ(jfs::LocateInode(image.context(), inode, address), 0u);
    return address;
}

// The deleted inodes the scan reports, with the names it gave them.
std::map<std::uint32_t, std::string> ScanNames(MemoryVolume& image) {
    // The count goes in as the room in the array and comes back as the number of entries found, so
    // it has to be set before the call.
    std::vector<FileEntry> entries(64);
    std::uint32_t count = static_cast<std::uint32_t>(entries.size());
    EXPECT_EQ(jfs::Find(image.context(), entries.data(), 2, &count, 0), 0u);
    std::map<std::uint32_t, std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) names[entries[i].inode] = entries[i].name;
    return names;
}

}  // namespace

TEST(DeletedNamesDamaged, AFileKeepsItsOwnNameOrGetsNone) {
    ASSERT_TRUE(kUtf8Locale);
    const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-legacy.img");
    const std::uint32_t doomed = manifest.find("/doomed")->inode;
    const std::uint32_t small = manifest.find("/doomed/small.txt")->inode;
    struct Case {
        const char* what;
        std::function<void(MemoryVolume&)> patch;
        std::size_t named;   // of the 8 deleted files
        bool smallNamed;
    };
    // Searches bytes 224 to 511 from the start of the directory's dinode. It locates that dinode
    // through the image's context, so it can run only after the volume is open.
    auto freedSmall = [&](MemoryVolume& image) {
        return FindText(image, DinodeAt(image, doomed) + 224, 288, "small.txt");
    };
    const Case cases[] = {
        {"intact", [](MemoryVolume&) {}, 8, true},
        {"the freed entry's name changed since the log saw it",
         [&](MemoryVolume& image) { image.put<std::uint16_t>(freedSmall(image), 'S'); }, 7, false},
        {"the freed entry's upper inode half differs",
         [&](MemoryVolume& image) { image.put<std::uint16_t>(freedSmall(image) - 4, 1); }, 7, false},
        {"every log page torn",
         [](MemoryVolume& image) {
             // The low 24 bits give the log's length in pages and the next word its start in
             // 4096-byte blocks. The loop leaves pages 0 and 1 alone, since page 1 holds the log
             // superblock, and overwrites a word in the last eight bytes of the others.
             std::uint32_t length = image.get<std::uint32_t>(0x8000 + 0x48) & 0xFFFFFF;
             std::uint64_t base = std::uint64_t{image.get<std::uint32_t>(0x8000 + 0x4C)} * 4096;
             for (std::uint32_t page = 2; page < length; ++page) image.put<std::uint32_t>(base + page * 4096 + 4088, 0xFFFFFFFF);
         },
         0, false},
        {"the log superblock lost its magic",
         [](MemoryVolume& image) {
             std::uint64_t base = std::uint64_t{image.get<std::uint32_t>(0x8000 + 0x4C)} * 4096;
             image.put<std::uint32_t>(base + 4096, 0);
         },
         0, false},
    };
    for (const Case& c : cases) {
        // A fresh copy per case, so that one case's damage does not carry into the next.
        MemoryVolume image = MemoryVolume::FromFile(fixtures::ImagePath("jfs-legacy.img"));
        ASSERT_EQ(jfs::Open(image.context(), {false, false}), 0u) << c.what;
        // Patching follows the open, which therefore sees an intact volume; the damage first meets
        // the scan.
        c.patch(image);
        std::map<std::uint32_t, std::string> names = ScanNames(image);
        EXPECT_EQ(names.size(), 8u) << c.what << ": every deleted file is still found";
        std::size_t named = 0;
        for (const auto& [inode, name] : names) {
            if (name.empty()) continue;
            ++named;
            const fixtures::Entry* expected = nullptr;
            for (const fixtures::Entry& entry : manifest.entries)
                if (entry.inode == inode && entry.deleted) expected = &entry;
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(name, expected->name()) << c.what;
        }
        EXPECT_EQ(named, c.named) << c.what;
        // Indexing adds an empty name if the inode is missing, which is why the size of the map is
        // checked earlier.
        EXPECT_EQ(!names[small].empty(), c.smallNamed) << c.what;
        jfs::Close(image.context());
    }
}
