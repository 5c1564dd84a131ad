// The mount's tree and reads without FUSE: the tree of each committed volume holds the
// manifest's live files and its deleted ones under .deleted/, and eight threads reading
// every file at once through one pool of contexts get the bytes one thread gets. Built
// under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <ctime>
#include <thread>

#include "digest.h"
#include "fixtures.h"
#include "mounted_volume.h"

namespace {

using namespace nalofs;

const bool kUtf8Locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
const bool kQuiet = (TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD), true);
constexpr std::size_t kContexts = 3;  // fewer than readers: some wait for a context
constexpr int kReaders = 8;

struct Mounted {
    explicit Mounted(const std::string& image) : path(fixtures::ImagePath(image)) {
        OpenVolume volume;
        code = OpenVolumeContext(path, PartitionEntry{}, volume);
        if (code != 0) return;
        MountTree tree = BuildMountTree(volume.get(), 0, std::time(nullptr), scanCode);
        pool = std::make_unique<VolumePool>(path, PartitionEntry{}, kContexts, std::move(volume));
        mounted = std::make_unique<MountedVolume>(std::move(tree), *pool, 0, 0);
    }
    std::string path;
    std::uint32_t code = 0, scanCode = 0;
    std::unique_ptr<VolumePool> pool;
    std::unique_ptr<MountedVolume> mounted;
};

// A file read in steps of `step` bytes, as the kernel asks for it; "" when a read failed.
std::string HashOfReads(const MountedVolume& mounted, std::size_t node, std::size_t step) {
    std::vector<std::uint8_t> bytes(mounted.tree().node(node).size);
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        std::size_t length = std::min(step, bytes.size() - at);
        long got = mounted.read(node, reinterpret_cast<char*>(bytes.data() + at), length, static_cast<off_t>(at));
        if (got != static_cast<long>(length)) return "";
    }
    return testing_support::Sha256Hex(bytes);
}

class MountConcurrentReads : public testing::TestWithParam<const char*> {};

TEST_P(MountConcurrentReads, TreeHoldsTheManifestsFiles) {
    Mounted volume(GetParam());
    ASSERT_EQ(volume.code, 0u);
    EXPECT_EQ(volume.scanCode, 0u);
    for (const fixtures::Entry& entry : fixtures::LoadManifest(GetParam()).entries) {
        if (entry.deleted || entry.type != "file") continue;
        SCOPED_TRACE(entry.path);
        long node = volume.mounted->lookup(entry.path);
        ASSERT_GE(node, 0);
        EXPECT_EQ(volume.mounted->tree().node(static_cast<std::size_t>(node)).size, entry.size);
        if (entry.sha256) {
            EXPECT_EQ(HashOfReads(*volume.mounted, static_cast<std::size_t>(node), 131072), *entry.sha256);
        }
    }
    long deleted = volume.mounted->lookup("/.deleted");
    ASSERT_GE(deleted, 0);
    EXPECT_FALSE(volume.mounted->tree().node(static_cast<std::size_t>(deleted)).children.empty());
}

TEST_P(MountConcurrentReads, EightReadersGetWhatOneGets) {
    Mounted volume(GetParam());
    ASSERT_EQ(volume.code, 0u);
    const MountedVolume& mounted = *volume.mounted;
    std::vector<std::size_t> files;
    for (std::size_t node = 0; node < mounted.tree().size(); ++node)
        if (!mounted.tree().node(node).directory && mounted.tree().node(node).size > 0) files.push_back(node);
    std::vector<std::string> alone;
    for (std::size_t node : files) alone.push_back(HashOfReads(mounted, node, 65536));
    std::atomic<int> differing{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < kReaders; ++reader)
        readers.emplace_back([&, reader] {
            // Each reader its own step and starting point, so that reads interleave.
            const std::size_t step = 4096u << (reader % 5);
            for (std::size_t i = 0; i < files.size(); ++i) {
                std::size_t k = (i + static_cast<std::size_t>(reader) * 7) % files.size();
                if (HashOfReads(mounted, files[k], step) != alone[k]) differing += 1;
            }
        });
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(differing.load(), 0);
    EXPECT_LE(volume.pool->opened(), kContexts);
}

INSTANTIATE_TEST_SUITE_P(Volumes, MountConcurrentReads,
                         testing::Values("jfs-indexed.img", "jfs-os2.img", "ntfs-512.img", "ntfs-deleted.img"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
