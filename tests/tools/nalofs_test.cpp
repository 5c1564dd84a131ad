// nalofs over every committed JFS and NTFS volume, mounted for real: the tree it shows
// is the manifest's, its deleted files are what nalo --extract writes, find lists what
// nalo --list --recovery lists, parallel readers get the right bytes, every change is
// refused, a damaged volume gives EIO and never ends the program, and it unmounts on
// fusermount3 -u and on SIGTERM.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "digest.h"
#include "fixtures.h"
#include "mount_test_support.h"
#include "run_program.h"

namespace {

using mount_testing::Mount;
using mount_testing::WalkedFile;

const std::vector<std::string> kUtf8{"LC_ALL=C.UTF-8"};

std::vector<std::string> VolumeImages() {
    std::vector<std::string> images;
    for (const std::string& image : fixtures::CommittedImages())
        if (image.rfind("jfs-", 0) == 0 || image.rfind("ntfs-", 0) == 0) images.push_back(image);
    return images;
}

// The manifest's row of a removed file another file took some blocks of, or null.
const nlohmann::json* PartlyTakenEntry(const std::string& image, const std::string& path) {
    for (const nlohmann::json& row : fixtures::LoadManifest(image).raw["entries"])
        if (row.value("deleted", false) && row.value("path", "") == path && row.contains("partial_sha256")) return &row;
    return nullptr;
}

bool IsNtfsMetadata(const std::string& path) { return !path.empty() && path[0] == '$'; }
bool UnderDeleted(const std::string& path) { return path == ".deleted" || path.rfind(".deleted/", 0) == 0; }

std::string Sha256Of(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!mount_testing::ReadAll(path, bytes)) return "read failed: " + std::string(std::strerror(errno));
    return testing_support::Sha256Hex(bytes);
}

std::map<std::string, WalkedFile> WalkWhole(const std::string& top) {
    std::map<std::string, WalkedFile> found;
    std::vector<std::pair<std::string, int>> errors;
    mount_testing::Walk(top, "", found, errors);
    for (const auto& [path, error] : errors) ADD_FAILURE() << path << ": " << std::strerror(error);
    return found;
}

std::string State(const std::string& path) {
    char value[512] = {};
    ssize_t length = getxattr(path.c_str(), "user.nalo.state", value, sizeof value);
    return length > 0 ? std::string(value, static_cast<std::size_t>(length)) : std::string();
}

class MountedVolume : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (std::string why = mount_testing::WhyNoFuse(); !why.empty()) GTEST_SKIP() << why;
        image_ = fixtures::ImagePath(GetParam());
        mount_ = std::make_unique<Mount>(NALOFS_BINARY, image_);
        ASSERT_TRUE(mount_->mounted()) << mount_->log();
    }
    void TearDown() override {
        if (mount_) {
            EXPECT_EQ(mount_->unmount(), 0) << mount_->log();
        }
    }
    std::string at(const std::string& path) const { return mount_->point() + path; }

    std::string image_;
    std::unique_ptr<Mount> mount_;
};

TEST_P(MountedVolume, ShowsTheManifestsLiveTreeWithSizesBytesAndTimes) {
    const fixtures::Manifest& manifest = fixtures::LoadManifest(GetParam());
    std::set<std::string> live;
    for (const fixtures::Entry& entry : manifest.entries) {
        if (entry.deleted || entry.path == "/") continue;
        live.insert(entry.path.substr(1));
        SCOPED_TRACE(entry.path);
        struct stat status {};
        ASSERT_EQ(lstat(at(entry.path).c_str(), &status), 0) << std::strerror(errno);
        EXPECT_EQ(S_ISDIR(status.st_mode), entry.type == "dir");
        EXPECT_EQ(status.st_mode & 0222, 0u);
        // A link is a link, its size its target's, so that cp -a takes it as one.
        EXPECT_EQ(S_ISLNK(status.st_mode), entry.type == "symlink");
        if (entry.type == "symlink") {
            EXPECT_EQ(static_cast<std::uint64_t>(status.st_size), entry.target.size());
            char target[4096] = {};
            EXPECT_EQ(readlink(at(entry.path).c_str(), target, sizeof target), static_cast<ssize_t>(entry.target.size()));
            EXPECT_EQ(std::string(target), entry.target);
        }
        if (entry.type == "file") {
            EXPECT_EQ(static_cast<std::uint64_t>(status.st_size), entry.size);
            if (entry.sha256) {
                EXPECT_EQ(Sha256Of(at(entry.path)), *entry.sha256);
            }
        }
        if (entry.type != "dir") {
            EXPECT_EQ(status.st_mtime, entry.mtime);
        }
        // The volume's rights, without the write bits, always readable by the owner.
        EXPECT_EQ(status.st_mode & 07777, (std::stoul(entry.mode, nullptr, 8) & 0555) | (entry.type == "dir" ? 0500 : 0400))
            << entry.mode;
        // ntfs-3g wrote each named stream as the xattr user.NAME: the mount shows it as file:NAME.
        if (GetParam().rfind("ntfs-", 0) != 0 || entry.type != "file") continue;
        for (const auto& [key, bytes] : entry.xattrs) {
            if (key.rfind("user.", 0) != 0) continue;
            const std::string stream = entry.path + ":" + key.substr(5);
            live.insert(stream.substr(1));
            ASSERT_EQ(lstat(at(stream).c_str(), &status), 0) << stream << ": " << std::strerror(errno);
            EXPECT_EQ(static_cast<std::uint64_t>(status.st_size), bytes.size()) << stream;
            EXPECT_EQ(Sha256Of(at(stream)), testing_support::Sha256Hex(bytes)) << stream;
            EXPECT_EQ(status.st_mtime, entry.mtime) << stream;
        }
    }
    for (const auto& [path, file] : WalkWhole(mount_->point()))
        if (!UnderDeleted(path) && !IsNtfsMetadata(path)) {
            EXPECT_TRUE(live.count(path)) << path << " is not in the manifest";
        }
}

// What cp -a takes of .deleted/ is what nalo --extract writes: the same files under the
// same paths with the same bytes and times; a file only the mount shows is one nothing
// can be read of, shown empty with its note.
TEST_P(MountedVolume, CopyOfDeletedEqualsExtraction) {
    const std::string copied = mount_testing::MakeFolder("nalofs-copied");
    const std::string extracted = mount_testing::MakeFolder("nalofs-extracted") + "/out";
    auto cp = testing_support::RunProgram("/bin/cp", {"-a", at("/.deleted"), copied + "/d"});
    EXPECT_EQ(cp.exitCode, 0) << cp.out;
    auto extract = testing_support::RunProgram(NALO_BINARY, {"--extract", extracted, image_}, "", kUtf8);
    ASSERT_TRUE(extract.exitCode == 0 || extract.exitCode == 3) << extract.out;
    std::map<std::string, WalkedFile> fromMount = WalkWhole(copied + "/d");
    std::map<std::string, WalkedFile> fromExtract = WalkWhole(extracted);
    for (const auto& [path, file] : fromExtract) {
        SCOPED_TRACE(path);
        auto same = fromMount.find(path);
        ASSERT_NE(same, fromMount.end());
        EXPECT_EQ(same->second.directory, file.directory);
        if (file.directory) continue;
        EXPECT_EQ(Sha256Of(copied + "/d/" + path), Sha256Of(extracted + "/" + path));
        EXPECT_EQ(same->second.status.st_mtim.tv_sec, file.status.st_mtim.tv_sec);
        EXPECT_EQ(same->second.status.st_mtim.tv_nsec, file.status.st_mtim.tv_nsec);
    }
    for (const auto& [path, file] : fromMount) {
        if (fromExtract.count(path) || file.directory) continue;
        SCOPED_TRACE(path);
        EXPECT_NE(extract.out.find(path), std::string::npos) << "the summary names what was not written";
        const std::string state = State(at("/.deleted/" + path));
        if (state.find("partly overwritten") == std::string::npos) {
            EXPECT_EQ(file.status.st_size, 0);
            EXPECT_NE(state.find("unreadable"), std::string::npos);
            continue;
        }
        const fixtures::Entry* entry = fixtures::LoadManifest(GetParam()).find("/" + path);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(static_cast<std::uint64_t>(file.status.st_size), entry->size);
        // Where the manifest worked it out: its own blocks with their bytes, the taken
        // ones as zeros.
        if (const nlohmann::json* partly = PartlyTakenEntry(GetParam(), "/" + path)) {
            EXPECT_EQ(Sha256Of(copied + "/d/" + path), (*partly)["partial_sha256"].get<std::string>());
        }
    }
    std::filesystem::remove_all(copied);
    std::filesystem::remove_all(std::filesystem::path(extracted).parent_path());
}

TEST_P(MountedVolume, FindListsWhatTheRecoveryListingLists) {
    auto listing = testing_support::RunProgram(NALO_BINARY, {"--list", "--recovery", "--format=json", image_}, "", kUtf8);
    ASSERT_EQ(listing.exitCode, 0) << listing.out;
    std::set<std::string> listed;
    for (const nlohmann::json& row : nlohmann::json::parse(listing.out)) {
        std::string name = row["name"];
        if (!name.empty() && name.back() == '/') name.pop_back();
        listed.insert(mount_->point() + "/" + name);
    }
    auto find = testing_support::RunProgram("/usr/bin/find", {mount_->point(), "-mindepth", "1", "-path",
                                                              at("/.deleted"), "-prune", "-o", "-print"});
    ASSERT_EQ(find.exitCode, 0) << find.out;
    std::set<std::string> found;
    std::istringstream lines(find.out);
    for (std::string line; std::getline(lines, line);)
        if (line != at("/.deleted")) found.insert(line);
    EXPECT_EQ(found, listed);
}

// Eight readers at once over every file the manifest names (with its hash), each
// starting elsewhere in the list.
TEST_P(MountedVolume, EightParallelReadersGetTheRightBytes) {
    const fixtures::Manifest& manifest = fixtures::LoadManifest(GetParam());
    std::vector<const fixtures::Entry*> files;
    for (const fixtures::Entry& entry : manifest.entries)
        if (!entry.deleted && entry.type == "file" && entry.sha256) files.push_back(&entry);
    ASSERT_FALSE(files.empty());
    constexpr int kReaders = 8;
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < kReaders; ++reader)
        readers.emplace_back([&, reader] {
            for (std::size_t i = 0; i < files.size(); ++i) {
                const fixtures::Entry& entry = *files[(i + reader * files.size() / kReaders) % files.size()];
                if (Sha256Of(at(entry.path)) != *entry.sha256) wrong += 1;
            }
        });
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_P(MountedVolume, RefusesEveryChangeAndLeavesTheVolumeAsItWas) {
    const std::string before = Sha256Of(image_);
    std::string file, folder;
    for (const auto& [path, walked] : WalkWhole(mount_->point())) {
        if (UnderDeleted(path) || IsNtfsMetadata(path)) continue;
        (walked.directory ? folder : file) = "/" + path;
    }
    ASSERT_FALSE(file.empty());
    struct Change {
        const char* what;
        std::function<int()> call;
    };
    const Change changes[] = {
        {"create", [&] { return open(at("/new-file").c_str(), O_CREAT | O_WRONLY, 0644); }},
        {"open for writing", [&] { return open(at(file).c_str(), O_RDWR); }},
        {"truncate", [&] { return truncate(at(file).c_str(), 0); }},
        {"unlink", [&] { return unlink(at(file).c_str()); }},
        {"rename", [&] { return rename(at(file).c_str(), at("/renamed").c_str()); }},
        {"mkdir", [&] { return mkdir(at("/new-folder").c_str(), 0755); }},
        {"rmdir", [&] { return rmdir(at(folder).c_str()); }},
        {"chmod", [&] { return chmod(at(file).c_str(), 0777); }},
        {"setxattr", [&] { return setxattr(at(file).c_str(), "user.x", "1", 1, 0); }},
        {"symlink", [&] { return symlink("x", at("/link").c_str()); }},
    };
    for (const Change& change : changes) {
        errno = 0;
        EXPECT_EQ(change.call(), -1) << change.what;
        EXPECT_EQ(errno, EROFS) << change.what << ": " << std::strerror(errno);
    }
    EXPECT_EQ(Sha256Of(image_), before);
}

INSTANTIATE_TEST_SUITE_P(CommittedVolumes, MountedVolume, testing::ValuesIn(VolumeImages()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

class NalofsProgram : public testing::Test {
protected:
    void SetUp() override {
        if (std::string why = mount_testing::WhyNoFuse(); !why.empty()) GTEST_SKIP() << why;
    }
};

TEST_F(NalofsProgram, UnmountsOnSigterm) {
    Mount mount(NALOFS_BINARY, fixtures::ImagePath("jfs-indexed.img"));
    ASSERT_TRUE(mount.mounted()) << mount.log();
    EXPECT_EQ(mount.terminate(), 0) << mount.log();
    EXPECT_FALSE(mount.mounted());
}

// A partition of a whole disk, as lsblk numbers them; without --partition the disk's
// partitions are listed with the option that opens each.
TEST_F(NalofsProgram, MountsAPartitionOfAWholeDisk) {
    const std::string disk = fixtures::ImagePath("disk-mbr.img");
    auto whole = testing_support::RunProgram(NALOFS_BINARY, {disk, "/tmp"});
    EXPECT_EQ(whole.exitCode, 2) << whole.out;
    EXPECT_NE(whole.out.find("--partition 6"), std::string::npos) << whole.out;
    struct Case {
        const char* partition;
        const char* volume;
    };
    for (const Case& c : {Case{"1", "jfs-legacy.img"}, Case{"6", "ntfs-4096.img"}}) {
        SCOPED_TRACE(c.volume);
        Mount mount(NALOFS_BINARY, disk, {"--partition", c.partition});
        ASSERT_TRUE(mount.mounted()) << mount.log();
        std::size_t compared = 0;
        for (const fixtures::Entry& entry : fixtures::LoadManifest(c.volume).entries) {
            if (entry.deleted || entry.type != "file" || !entry.sha256 || compared == 20) continue;
            EXPECT_EQ(Sha256Of(mount.point() + entry.path), *entry.sha256) << entry.path;
            compared += 1;
        }
        EXPECT_EQ(compared, 20u);
        EXPECT_EQ(mount.unmount(), 0) << mount.log();
    }
}

// A copy cut short of most of its data still mounts, says once how much of it is there,
// and its listings and reads past the end give EIO; the whole volume says nothing of the kind.
TEST_F(NalofsProgram, AVolumeCutShortMountsAndSaysSo) {
    const std::string whole = fixtures::ImagePath("jfs-indexed.img");
    const std::string folder = mount_testing::MakeFolder("nalofs-cut");
    const std::string cut = folder + "/volume.img";
    std::filesystem::copy_file(whole, cut);
    // Past the superblocks, the inode map and the root's inodes.
    std::filesystem::resize_file(cut, 512 * 1024);
    const std::string said = "shorter than it says: 524288 of ";
    {
        Mount mount(NALOFS_BINARY, cut);
        ASSERT_TRUE(mount.mounted()) << mount.log();
        EXPECT_NE(mount.log().find(said), std::string::npos) << mount.log();
        const std::vector<std::pair<std::string, int>> errors = mount_testing::WalkAndReadAll(mount.point());
        EXPECT_FALSE(errors.empty()) << "the missing part held folders and file data";
        for (const auto& [path, error] : errors) EXPECT_EQ(error, EIO) << path;
        EXPECT_EQ(mount.unmount(), 0) << mount.log();
    }
    Mount mount(NALOFS_BINARY, whole);
    ASSERT_TRUE(mount.mounted()) << mount.log();
    EXPECT_EQ(mount.log().find("shorter than it says"), std::string::npos) << mount.log();
    EXPECT_EQ(mount.unmount(), 0) << mount.log();
    std::filesystem::remove_all(folder);
}

// Blocks of the volume overwritten with noise, from a fixed seed, across its metadata and
// data alike: every listing and read either works or says EIO, and the program lives on.
std::string DamagedCopy(const std::string& image, unsigned seed) {
    const std::string copy = mount_testing::MakeFolder("nalofs-damaged") + "/volume.img";
    std::filesystem::copy_file(image, copy);
    const auto size = std::filesystem::file_size(copy);
    std::mt19937 noise(seed);
    FILE* out = std::fopen(copy.c_str(), "r+b");
    constexpr std::uintmax_t kBlock = 4096;
    for (int hit = 0; hit < 48; ++hit) {
        // Past the boot area and the superblocks, so that the volume still opens.
        std::uintmax_t block = 16 + noise() % (size / kBlock - 16);
        std::vector<std::uint8_t> bytes(kBlock);
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(noise());
        std::fseek(out, static_cast<long>(block * kBlock), SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
    }
    std::fclose(out);
    return copy;
}

// Mounts a damaged volume and walks it whole, reading every file: every listing and read
// that fails says EIO, and the program is still there to be unmounted. Counts what was
// mounted and what failed.
void WalkDamaged(const std::string& image, int& mounted, int& failures) {
    Mount mount(NALOFS_BINARY, image);
    if (!mount.mounted()) {
        // A volume too damaged to open is refused before mounting, with a message.
        EXPECT_EQ(mount.unmount(), 1) << mount.log();
        EXPECT_NE(mount.log().find("nalofs: "), std::string::npos);
        return;
    }
    const std::vector<std::pair<std::string, int>> errors = mount_testing::WalkAndReadAll(mount.point());
    mounted += 1;
    failures += static_cast<int>(errors.size());
    for (const auto& [path, error] : errors) EXPECT_EQ(error, EIO) << path << ": " << std::strerror(error);
    EXPECT_TRUE(mount.alive()) << mount.log();
    EXPECT_EQ(mount.unmount(), 0) << mount.log();
}

TEST_F(NalofsProgram, DamagedVolumeGivesEioAndNeverACrash) {
    int mounted = 0, failures = 0;
    for (const std::string& name : VolumeImages()) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(name + " seed " + std::to_string(seed));
            const std::string copy = DamagedCopy(fixtures::ImagePath(name), seed);
            WalkDamaged(copy, mounted, failures);
            std::filesystem::remove_all(std::filesystem::path(copy).parent_path());
        }
    }
    // The damage must reach what the walk reads, or the test shows nothing.
    std::printf("damaged volumes mounted: %d, failed listings and reads: %d\n", mounted, failures);
    EXPECT_GT(mounted, 0);
    EXPECT_GT(failures, 0);
}

// The inputs of a reader's fuzz target: its regressions and every eighth of its corpus.
std::vector<std::string> FuzzInputs(const std::string& target) {
    std::vector<std::string> inputs, corpus;
    const std::filesystem::path top = NALO_FUZZ_CORPORA;
    for (const char* folder : {"regressions", "corpus"}) {
        std::vector<std::string>& into = std::string(folder) == "corpus" ? corpus : inputs;
        if (!std::filesystem::is_directory(top / folder / target)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(top / folder / target)) into.push_back(entry.path());
    }
    std::sort(corpus.begin(), corpus.end());
    for (std::size_t i = 0; i < corpus.size(); i += std::max<std::size_t>(1, corpus.size() / 8)) inputs.push_back(corpus[i]);
    return inputs;
}

// The damage the fuzzers found in the readers' metadata (superblocks, inode tables, the
// inode map, directory and extent pages; the boot sector, MFT records, INDX blocks).
TEST_F(NalofsProgram, VolumesDamagedAsTheFuzzCorporaDamageThemGiveEio) {
    struct Target {
        const char* reader;
        const char* image;
        const char* fuzzer;
    };
    int mounted = 0, failures = 0, inputs = 0;
    for (const Target& target : {Target{"jfs", "jfs-legacy.img", "jfs_reader_fuzz"},
                                 Target{"ntfs", "ntfs-4096.img", "ntfs_reader_fuzz"}}) {
        for (const std::string& input : FuzzInputs(target.fuzzer)) {
            SCOPED_TRACE(input);
            const std::string folder = mount_testing::MakeFolder("nalofs-fuzzed");
            const std::string image = folder + "/volume.img";
            auto patched = testing_support::RunProgram(PATCHED_IMAGE_BINARY,
                                                       {target.reader, fixtures::ImagePath(target.image), input, image});
            ASSERT_EQ(patched.exitCode, 0) << patched.out;
            WalkDamaged(image, mounted, failures);
            inputs += 1;
            std::filesystem::remove_all(folder);
        }
    }
    std::printf("fuzz inputs: %d, mounted: %d, failed listings and reads: %d\n", inputs, mounted, failures);
    EXPECT_GE(inputs, 16);
    EXPECT_GT(mounted, 0);
}

TEST(NalofsCommandLine, HelpVersionAndWrongLines) {
    auto help = testing_support::RunProgram(NALOFS_BINARY, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: nalofs VOLUME MOUNTPOINT"), std::string::npos);
    EXPECT_NE(help.out.find("fusermount3 -u"), std::string::npos);
    auto version = testing_support::RunProgram(NALOFS_BINARY, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "nalofs " NALO_VERSION "\n");
    struct Wrong {
        std::vector<std::string> arguments;
        int code;
        const char* says;
    };
    const Wrong wrong[] = {
        {{}, 2, "needs a volume and a mount point"},
        {{"only-one"}, 2, "needs a volume and a mount point"},
        {{"a", "b", "--bogus"}, 2, "unknown option --bogus"},
        {{"a", "b", "-o", "rw"}, 2, "read-only"},
        {{"/no/such/volume", "/tmp"}, 1, "cannot open /no/such/volume"},
    };
    for (const Wrong& line : wrong) {
        auto result = testing_support::RunProgram(NALOFS_BINARY, line.arguments);
        EXPECT_EQ(result.exitCode, line.code) << result.out;
        EXPECT_NE(result.out.find(line.says), std::string::npos) << result.out;
    }
}

}  // namespace
