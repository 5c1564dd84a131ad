// The mount's tree and reads without FUSE: the tree of each committed volume holds the
// manifest's live files and its deleted ones under .deleted/, and eight threads reading
// every file at once through one pool of contexts get the bytes one thread gets. Built
// under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <clocale>
#include <ctime>
#include <thread>

#include "digest.h"
#include "fixtures.h"
#include "mounted_volume.h"

namespace {

using namespace nalofs;

// Exercises MountTree, VolumePool and MountedVolume by direct calls, with no mount made. Two tests
// need no image: one checks permission mapping, the other hand-made deleted records. The
// parameterised ones open a fixture volume through Mounted, look paths up in its tree and hash
// what read() returns. The concurrent test takes single-threaded hashes first and then compares
// each reader's against them.
const bool kUtf8Locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
// The comma operator runs the call while the file's globals are initialised, before any test;
// kQuiet itself just holds true.
const bool kQuiet = (TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD), true);
constexpr std::size_t kContexts = 3;  // fewer than readers: some wait for a context
constexpr int kReaders = 8;

// The tree is built from the open volume before that volume is moved into the pool, so the two
// steps cannot be swapped. MountedVolume is handed *pool, and members are destroyed in reverse
// order, so pool must stay declared before mounted. When opening fails, code is nonzero and both
// pointers stay null: a test must assert code before using them.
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
        // The last step is cut to what is left: a file of 150000 bytes in steps of 131072 is read
        // as 131072 and then 18928.
        std::size_t length = std::min(step, bytes.size() - at);
        long got = mounted.read(node, reinterpret_cast<char*>(bytes.data() + at), length, static_cast<off_t>(at));
        // No request goes past the node's size, so a short count is a failure here and not the end
        // of the file.
        if (got != static_cast<long>(length)) return "";
    }
    return testing_support::Sha256Hex(bytes);
}

TEST(MountTree, ShowsTheVolumesRightsWithoutWriteBitsAndAlwaysReadableByTheOwner) {
    struct Case {
        bool directory;
        std::optional<std::uint32_t> stored;
        std::uint32_t shown;
    };
    // The stored mode is masked with 0555, then the owner's read bit is added, and for a folder
    // the owner's search bit too. So 0104755 gives 0555, losing the set-user-ID bit with the write
    // bits, and 040000 gives 0500. With no stored mode a file shows 0444 and a folder 0555.
    const Case cases[] = {
        {false, 0100644, 0444}, {false, 0100600, 0400}, {false, 0100000, 0400}, {false, 0104755, 0555},
        {true, 040755, 0555},   {true, 040700, 0500},   {true, 040000, 0500},   {false, std::nullopt, 0444},
        {true, std::nullopt, 0555},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MountTree::ShownPermissions(c.directory, c.stored), c.shown) << std::oct << c.stored.value_or(0);
}

nalo::FileRecord Deleted(const char* name, const char* folder, std::uint64_t size, bool noData) {
    nalo::FileRecord record;
    record.inode = 100;
    record.fileName = name;
    record.originalFolder = folder;
    record.size = size;
    record.noData = noData;
    return record;
}

// Where deleted files land under .deleted/, and what a file nothing can be read of shows.
TEST(MountTree, PlacesDeletedFilesInTheirFoldersAndNotesTheUnreadable) {
    MountTree tree(0);
    DeletedFolder deleted(tree);
    struct Case {
        nalo::FileRecord record;
        const char* path;
        std::uint64_t size;
        bool noted;
    };
    // Order matters: the second a.txt becomes "a (1).txt" because the first already holds the
    // name. A slash or control byte within a name becomes "_". The literal is split after \x01
    // since b is a hex digit and would join the escape. An unreadable file of 5000 bytes shows
    // size 0 with a note, while one that was empty anyway gets none.
    const Case cases[] = {
        {Deleted("a.txt", "/docs/old", 10, false), "/.deleted/docs/old/a.txt", 10, false},
        {Deleted("a.txt", "/docs/old", 20, false), "/.deleted/docs/old/a (1).txt", 20, false},
        {Deleted("I0000123.RCN", "", 30, false), "/.deleted/I0000123.RCN", 30, false},
        {Deleted("top.bin", "/", 40, false), "/.deleted/top.bin", 40, false},
        {Deleted("gone.bin", "/docs", 5000, true), "/.deleted/docs/gone.bin", 0, true},
        {Deleted("empty", "/docs", 0, true), "/.deleted/docs/empty", 0, false},
        {Deleted("x/y", "/a\x01" "b", 1, false), "/.deleted/a_b/x_y", 1, false},
    };
    for (const Case& c : cases) deleted.place(c.record);
    // No volume stands behind this pool; the checks below need only the tree, and the one read is
    // of a node shown with size 0.
    VolumePool pool("", PartitionEntry{}, 1, nullptr);
    MountedVolume mounted(std::move(tree), pool, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        long node = mounted.lookup(c.path);
        // lookup gives a negative number for failure, which must be caught before the cast to an
        // unsigned index.
        ASSERT_GE(node, 0);
        const auto index = static_cast<std::size_t>(node);
        EXPECT_EQ(mounted.tree().node(index).size, c.size);
        char value[256] = {};
        long length = mounted.attribute(index, kStateAttribute, value, sizeof value);
        if (!c.noted) {
            EXPECT_EQ(length, -ENODATA);
            EXPECT_EQ(mounted.attributeNames(index, value, sizeof value), 0);
            continue;
        }
        ASSERT_GT(length, 0);
        EXPECT_NE(std::string(value, static_cast<std::size_t>(length)).find("nothing of its 5000 bytes"), std::string::npos);
        // As with getxattr, a zero-sized buffer asks for the length alone, and one too small for
        // the value gets -ERANGE.
        EXPECT_EQ(mounted.attribute(index, kStateAttribute, nullptr, 0), length);
        EXPECT_EQ(mounted.attribute(index, kStateAttribute, value, 4), -ERANGE);
        EXPECT_EQ(mounted.attribute(index, "user.other", value, sizeof value), -ENODATA);
        // Each name in the list ends with a null byte, which the length counts; that is why the
        // buffer can be compared as a C string next.
        EXPECT_EQ(mounted.attributeNames(index, value, sizeof value), static_cast<long>(std::strlen(kStateAttribute) + 1));
        EXPECT_STREQ(value, kStateAttribute);
        char none[1];
        EXPECT_EQ(mounted.read(index, none, sizeof none, 0), 0);
    }
    // One folder made for all the files of /docs/old.
    EXPECT_EQ(mounted.tree().node(static_cast<std::size_t>(mounted.lookup("/.deleted/docs/old"))).children.size(), 2u);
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
    // alone[k] belongs to files[k]; the readers rely on the two lists sharing an index.
    for (std::size_t node : files) alone.push_back(HashOfReads(mounted, node, 65536));
    std::atomic<int> differing{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < kReaders; ++reader)
        readers.emplace_back([&, reader] {
            // Each reader its own step and starting point, so that reads interleave.
            const std::size_t step = 4096u << (reader % 5);
            for (std::size_t i = 0; i < files.size(); ++i) {
                // Starting points lie seven files apart and wrap round: with 10 files, reader 3
                // begins at 21 % 10 = 1. Steps run from 4096 to 65536 bytes for readers 0 to 4,
                // then repeat from 4096.
                std::size_t k = (i + static_cast<std::size_t>(reader) * 7) % files.size();
                if (HashOfReads(mounted, files[k], step) != alone[k]) differing += 1;
            }
        });
    // The threads hold references to this test's locals, so all must end before the count is read
    // and the locals go.
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(differing.load(), 0);
    EXPECT_LE(volume.pool->opened(), kContexts);
}

INSTANTIATE_TEST_SUITE_P(Volumes, MountConcurrentReads,
                         testing::Values("jfs-indexed.img", "jfs-os2.img", "ntfs-512.img", "ntfs-deleted.img"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Test names may not hold dots or dashes, so "jfs-os2.img" becomes
                             // "jfs_os2".
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
