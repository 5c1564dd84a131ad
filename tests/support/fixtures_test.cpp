// The committed images agree with their manifests: sizes, the superblock facts the
// manifests state, and the whole-disk images hold exact copies of their volumes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "fixtures.h"

namespace {

// Reading past the end is no error here: the vector is cut to gcount(), so a caller sees missing
// bytes as a shorter result.
std::vector<unsigned char> ReadRange(const std::string& path, std::uint64_t offset, std::size_t length) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    std::vector<unsigned char> bytes(length);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// Bytes 00 10 00 00 give 0x10 << 8 = 4096. The top byte is widened to unsigned before its shift,
// since 0x80 or more would otherwise reach the sign bit of an int. The vector must hold at least
// at + 4 bytes.
std::uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

TEST(Fixtures, EveryImageMatchesItsManifest) {
    std::vector<std::string> images = fixtures::CommittedImages();
    // With an empty list the loop below would pass without checking anything.
    ASSERT_GE(images.size(), 7u);
    for (const std::string& name : images) {
        const fixtures::Manifest& manifest = fixtures::LoadManifest(name);
        std::string path = fixtures::ImagePath(name);
        EXPECT_EQ(path, fixtures::ImagePath(name)) << "unpacked once";
        EXPECT_EQ(std::filesystem::file_size(path), manifest.raw.at("bytes").get<std::uint64_t>()) << name;
        // value() accepts a manifest without this key, where at() would throw and fail the test.
        std::string fileSystem = manifest.raw.value("file_system", "");
        if (fileSystem == "jfs") {
            auto superblock = ReadRange(path, 0x8000, 512);
            EXPECT_EQ(std::memcmp(superblock.data(), "JFS1", 4), 0) << name;
            // The manifest holds the flags as hexadecimal text, the image as a little-endian word.
            EXPECT_EQ(Le32(superblock, 0x24), std::stoul(manifest.raw.at("superblock_flags").get<std::string>(), nullptr, 16))
                << name;
        } else if (fileSystem == "ntfs") {
            auto boot = ReadRange(path, 0, 512);
            EXPECT_EQ(std::memcmp(boot.data() + 3, "NTFS    ", 8), 0) << name;
            // Bytes per sector, low byte first, times sectors per cluster: 00 02 and 08 give 512 *
            // 8 = 4096.
            EXPECT_EQ((boot[11] | boot[12] << 8) * boot[13], manifest.raw.at("cluster_size").get<int>()) << name;
        }
        EXPECT_FALSE(manifest.entries.empty() && fileSystem != "") << name;
    }
}

TEST(Fixtures, DisksHoldExactCopiesOfTheirVolumes) {
    for (const char* disk : {"disk-mbr.img", "disk-gpt.img"}) {
        const fixtures::Manifest& manifest = fixtures::LoadManifest(disk);
        std::string path = fixtures::ImagePath(disk);
        for (const auto& partition : manifest.raw.at("partitions")) {
            // The source and both sector keys are read before the FAT check, so a FAT partition
            // must carry them too.
            std::string source = partition.at("source").get<std::string>();
            std::uint64_t start = partition.at("start_sector").get<std::uint64_t>() * 512;
            std::size_t length = partition.at("sectors").get<std::size_t>() * 512;
            if (partition.at("file_system") == "FAT") continue;  // made for the disk alone
            std::ifstream volume(fixtures::ImagePath(source), std::ios::binary);
            std::vector<unsigned char> expected((std::istreambuf_iterator<char>(volume)), {});
            // Vector equality also compares lengths, so the partition must span exactly the size
            // of the volume's image, and a disk that ends early fails.
            EXPECT_TRUE(ReadRange(path, start, length) == expected) << disk << " " << source;
        }
    }
}

TEST(Fixtures, ManifestLookups) {
    const fixtures::Manifest& manifest = fixtures::LoadManifest("jfs-legacy.img");
    const fixtures::Entry* root = manifest.find("/");
    // ASSERT ends the test before a null entry can be dereferenced.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->inode, 2u);
    std::size_t live = manifest.children("/doomed", false).size();
    std::size_t all = manifest.children("/doomed", true).size();
    EXPECT_LT(live, all) << "/doomed keeps the removed files in the manifest";
    const fixtures::Entry* ea = manifest.find("/ea/inline.txt");
    ASSERT_NE(ea, nullptr);
    EXPECT_EQ(ea->xattrs.count("user.comment"), 1u);
    EXPECT_EQ(ea->name(), "inline.txt");
}
