// The removed files a scan that trusts the cluster bitmap alone gets wrong, through the
// library's exports, on volumes ntfs-3g wrote with 512- and 4096-byte clusters
// (ntfs-shapes-*.img): a fragmented file whose attribute list ntfs-3g cut while freeing
// it, compressed and sparse files, a removed folder tree, and files of which a new file
// took a share of the clusters. The manifest's recoverable row of each removed file was
// worked out by The Sleuth Kit when the volume was made.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "fixtures.h"
#include "result_codes.h"
#include "volume_helpers.h"

using fixtures::Entry;
using testing_support::OpenVolume;

namespace {

// What the manifest says about one removed file, gathered once so the tests can judge the
// library's answers without parsing JSON themselves. A file with intact below clusters counts as
// partly taken, and with the two equal as intact, which includes a file that has no clusters at
// all (0 of 0).
struct Removed {
    // Points into the manifest's own entries, so it stays valid only while that manifest is loaded
    // and its list is unchanged.
    const Entry* entry = nullptr;
    std::uint64_t clusters = 0;   // data clusters, sparse ones included
    std::uint64_t intact = 0;     // of them, not taken by another file
    std::string partialSha256;    // of a partial copy: zeros over the taken clusters
    bool sleuthkitWhole = false;  // icat gave its bytes whole
};

class NtfsShapes : public ::testing::TestWithParam<const char*> {
protected:
    // A failed ASSERT here ends the set-up and keeps the test body from running, so the bodies can
    // rely on an open volume and a loaded manifest.
    void SetUp() override {
        TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
        manifest = &fixtures::LoadManifest(GetParam());
        ASSERT_EQ(volume.open(fixtures::ImagePath(GetParam())), 0u);
        // The parsed entries and the raw JSON array are walked with one index: raw[i] has to
        // describe the same file as entries[i], or the cluster counts land on the wrong record.
        const auto& raw = manifest->raw.at("entries");
        for (std::size_t i = 0; i < manifest->entries.size(); ++i) {
            const Entry& entry = manifest->entries[i];
            if (!entry.deleted || entry.type != "file") continue;
            // Keyed by record number, the handle the library's calls take. Two removed files under
            // one number would share a slot, and the later one would win.
            Removed& r = removed[entry.inode];
            r.entry = &entry;
            r.clusters = raw[i].at("recoverable").at("clusters").get<std::uint64_t>();
            r.intact = raw[i].at("recoverable").at("intact").get<std::uint64_t>();
            r.sleuthkitWhole = raw[i].at("sleuthkit").get<std::string>().starts_with("recovered whole");
            // Optional in the manifest. Where it is absent the string stays empty, and the partial
            // copy test reads it only for files with intact below clusters.
            if (raw[i].contains("partial_sha256")) r.partialSha256 = raw[i].at("partial_sha256").get<std::string>();
        }
    }

    const fixtures::Manifest* manifest = nullptr;
    OpenVolume volume;
    std::map<std::uint32_t, Removed> removed;
};

// fls -r's stream entries ("r/r 89-128-4:\tlive/streams.txt:one"): record and stream
// name, with the bytes icat gives for them.
std::map<std::pair<std::uint32_t, std::string>, std::vector<std::uint8_t>> SleuthKitStreams(const std::string& image) {
    std::map<std::pair<std::uint32_t, std::string>, std::vector<std::uint8_t>> streams;
    // Collects a command's standard output as raw bytes, since stream contents may hold zeros and
    // newlines. The exit status is dropped: a command that fails or is not installed just gives
    // little or no output, which the callers notice through their checks on the number of streams.
    auto run = [](const std::string& command) {
        std::vector<std::uint8_t> out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char chunk[4096];
            while (std::size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.insert(out.end(), chunk, chunk + n);
            pclose(pipe);
        }
        return out;
    };
    std::vector<std::uint8_t> listing = run("fls -r -u '" + image + "'");
    std::string text(listing.begin(), listing.end());
    // end is set in the body before the step uses it. A last line without a newline gets end =
    // text.size(), so at moves past the end and the loop stops.
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // The address starts at the first digit of the line and must come before the tab; a digit
        // found only in the file's name means the line has no address, and it is skipped.
        std::size_t tab = line.find('\t'), address = line.find_first_of("0123456789");
        if (tab == std::string::npos || address == std::string::npos || address > tab) continue;
        std::string name = line.substr(tab + 1);
        // The colon is searched from the last slash on, so one in a folder's name is not taken for
        // the stream separator. In "live/streams.txt:one" the slash is at 4 and the colon at 16,
        // which leaves "one".
        std::size_t colon = name.find(':', name.rfind('/') == std::string::npos ? 0 : name.rfind('/'));
        if (colon == std::string::npos) continue;
        std::string id = line.substr(address, line.find(':', address) - address);
        // stoul stops at the first character that is no digit, so "89-128-4" gives record 89 for
        // the key, while icat gets the whole id and thereby reads that one attribute instead of
        // the file's main data.
        streams[{static_cast<std::uint32_t>(std::stoul(id)), name.substr(colon + 1)}] =
            run("icat '" + image + "' " + id);
    }
    return streams;
}

}  // namespace

TEST_P(NtfsShapes, TheLiveFilesNamedStreamsAreSleuthKitsAndReadAsItsBytes) {
    auto expected = SleuthKitStreams(fixtures::ImagePath(GetParam()));
    std::set<std::uint32_t> live;
    for (const Entry& entry : manifest->entries)
        if (!entry.deleted) live.insert(entry.inode);
    std::erase_if(expected, [&](const auto& stream) { return !live.contains(stream.first.first); });  // metadata files
    // Without this floor, missing tools would leave the expected map empty and the comparison at
    // the end would say little.
    ASSERT_GE(expected.size(), 2u) << "fls lists the streams of /live/streams.txt";
    std::map<std::pair<std::uint32_t, std::string>, std::vector<std::uint8_t>> listed;
    for (const Entry& entry : manifest->entries) {
        if (entry.deleted) continue;
        StreamEntry streams[8];
        std::uint32_t count = 8;
        ASSERT_EQ(JFSQueryStreams(volume.get(), entry.inode, 0, streams, &count), 0u) << entry.path;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Ordinals count from 1 in listing order; 0 is what the other tests pass to read the
            // file's main data.
            EXPECT_EQ(streams[i].ordinal, i + 1) << entry.path;
            // 16 bytes more than the stream holds, so the returned length has to come from the
            // stream and not from the room offered. It also keeps the buffer from being empty for
            // a stream of size 0.
            std::vector<std::uint8_t> bytes(streams[i].size + 16, 0xEE);
            std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
            ASSERT_EQ(JFSRead(volume.get(), entry.inode, streams[i].ordinal, 0, bytes.data(), &length), 0u);
            ASSERT_EQ(length, streams[i].size) << entry.path << ":" << streams[i].name;
            bytes.resize(length);
            // The same stream through the whole-file copy, which must agree with the direct read.
            // The last argument carries the ordinal here and a flag in the partial copy test.
            testing_support::CopyResult copy = testing_support::ReadWholeFile(volume.get(), entry.inode, 0, streams[i].ordinal);
            ASSERT_EQ(copy.code, 0u);
            EXPECT_EQ(copy.bytes, bytes) << entry.path << ":" << streams[i].name;
            auto xattr = entry.xattrs.find(std::string("user.") + streams[i].name);
            ASSERT_NE(xattr, entry.xattrs.end()) << "ntfs-3g wrote the stream as its xattr";
            EXPECT_EQ(xattr->second, bytes);
            listed[{entry.inode, streams[i].name}] = bytes;
        }
    }
    // Comparing whole maps catches both a stream the library missed and one it made up, as well as
    // differing bytes.
    EXPECT_EQ(listed, expected);
    const Entry* file = manifest->find("/live/streams.txt");
    ASSERT_NE(file, nullptr);
    std::uint32_t length = 16;
    std::uint8_t buffer[16];
    EXPECT_EQ(JFSRead(volume.get(), file->inode, 3, 0, buffer, &length), JTE_INTERNAL_ERROR) << "no third stream";
    StreamEntry one[1];
    // Goes in as the number of slots and comes back as the number of streams there are: with room
    // for 1 the call reports an overflow and sets 2.
    std::uint32_t room = 1;
    EXPECT_EQ(JFSQueryStreams(volume.get(), file->inode, 0, one, &room), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(room, 2u);
    EXPECT_EQ(JFSQueryStreams(volume.get(), file->inode, 0, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

// A file whose streams overflow its record into extension records, written by ntfs-3g's
// ntfscp (long stream names make the record spill over and get an attribute list): every
// stream is listed, in the list's order, with The Sleuth Kit's names and icat's bytes.
TEST(NtfsStreams, StreamsInExtensionRecordsAreListedThroughTheAttributeList) {
    if (std::system("command -v mkntfs >/dev/null && command -v ntfscp >/dev/null && command -v fls >/dev/null") != 0)
        GTEST_SKIP() << "needs ntfs-3g's mkntfs and ntfscp, and The Sleuth Kit";
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    // mkdtemp replaces the X characters in place, so the string must be writable and the folder's
    // path is taken from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "nalo-streams-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string image = (folder / "v.img").string();
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the script copies the file.
    std::ofstream(folder / "base.txt") << "the file's own data\n";
    // Every step is joined with &&, so the first one that fails ends the script with a nonzero
    // status, which the ASSERT on system() reports.
    std::string script = "cd '" + folder.string() + "' && truncate -s 8M v.img && mkntfs -F -q -Q -c 4096 v.img >/dev/null 2>&1"
                         " && ntfscp -q v.img base.txt /many.txt >/dev/null 2>&1";
    // Each stream gets a different length (10 lines for s1, 60 for s6) and its own number in the
    // text, so mixed-up contents cannot compare equal. The names are 202 characters long, which
    // the filter below relies on.
    for (int i = 1; i <= 6; ++i) {
        std::ofstream stream(folder / ("s" + std::to_string(i)));
        for (int line = 0; line < 10 * i; ++line) stream << "stream " << i << " line " << line << "\n";
        script += " && ntfscp -q -N s" + std::to_string(i) + std::string(200, 'x') + " v.img s" + std::to_string(i) +
                  " /many.txt >/dev/null 2>&1";
    }
    ASSERT_EQ(std::system(script.c_str()), 0) << script;
    auto expected = SleuthKitStreams(image);
    std::erase_if(expected, [](const auto& stream) { return stream.first.second.size() < 200; });  // metadata files
    ASSERT_EQ(expected.size(), 6u);
    OpenVolume volume;
    ASSERT_EQ(volume.open(image), 0u);
    // All six streams belong to /many.txt, so the first key's record number is that file's. Were
    // one under another record, the final comparison would fail, because listed uses this number
    // alone.
    const std::uint32_t record = expected.begin()->first.first;
    StreamEntry streams[8];
    std::uint32_t count = 8;
    ASSERT_EQ(JFSQueryStreams(volume.get(), record, 0, streams, &count), 0u);
    std::map<std::pair<std::uint32_t, std::string>, std::vector<std::uint8_t>> listed;
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(std::string(streams[i].name, 2), "s" + std::to_string(i + 1)) << "the list's order";
        testing_support::CopyResult copy = testing_support::ReadWholeFile(volume.get(), record, 0, streams[i].ordinal);
        EXPECT_EQ(copy.code, 0u);
        EXPECT_EQ(copy.bytes.size(), streams[i].size);
        listed[{record, streams[i].name}] = copy.bytes;
    }
    EXPECT_EQ(listed, expected);
    std::filesystem::remove_all(folder);
}

TEST_P(NtfsShapes, EveryIntactRemovedFileCopiesByteForByteAndAPartlyTakenOneIsRefused) {
    ASSERT_GE(removed.size(), 8u);
    std::size_t copied = 0, sleuthkit = 0, taken = 0;
    // Each removed file goes through the whole copy and a direct read of its first 4096 bytes, and
    // both must reach the same verdict: refused when any cluster was taken, otherwise the original
    // bytes.
    for (const auto& [inode, r] : removed) {
        testing_support::CopyResult copy = testing_support::ReadWholeFile(volume.get(), inode);
        std::vector<std::uint8_t> head(4096, 0xEE);
        std::uint32_t length = 4096;
        std::uint32_t readCode = JFSRead(volume.get(), inode, 0, 0, head.data(), &length);
        sleuthkit += r.sleuthkitWhole;
        if (r.intact < r.clusters) {
            ++taken;
            EXPECT_EQ(copy.code, JTE_FILE_OVERWRITTEN) << r.entry->path;
            EXPECT_EQ(readCode, JTE_FILE_OVERWRITTEN) << r.entry->path;
            continue;
        }
        ASSERT_EQ(copy.code, 0u) << r.entry->path;
        EXPECT_EQ(testing_support::Sha256Hex(copy.bytes), *r.entry->sha256) << r.entry->path;
        ASSERT_EQ(readCode, 0u) << r.entry->path;
        ASSERT_EQ(length, std::min<std::uint64_t>(4096, copy.bytes.size())) << r.entry->path;
        EXPECT_TRUE(std::equal(head.begin(), head.begin() + length, copy.bytes.begin())) << r.entry->path;
        // Counted by hash because a failed EXPECT does not stop the loop; a wrong copy must not
        // count as a success in the comparison with icat below.
        copied += testing_support::Sha256Hex(copy.bytes) == *r.entry->sha256;
    }
    EXPECT_GE(taken, 2u) << "the volume's partly taken files";
    EXPECT_GT(copied, sleuthkit) << "icat fails on the list-cut file, the copy must not";
    const Entry* listed = manifest->find("/keep/listed-x.bin");
    ASSERT_NE(listed, nullptr);
    EXPECT_FALSE(removed.at(listed->inode).sleuthkitWhole) << "the shape icat cannot copy";
}

TEST_P(NtfsShapes, RecoverableShareOfEveryFileIsTheManifests) {
    for (const auto& [inode, r] : removed) {
        RecoverableShare share{};
        ASSERT_EQ(JFSQueryRecoverable(volume.get(), inode, 0, &share), 0u) << r.entry->path;
        EXPECT_EQ(share.blocks, r.clusters) << r.entry->path;
        EXPECT_EQ(share.intactBlocks, r.intact) << r.entry->path;
        // Rounds down, so 3 of 7 clusters give 300 / 7 = 42. Testing for equality first also keeps
        // a file with no clusters from dividing by zero and makes it 100.
        const std::uint32_t percent = r.intact == r.clusters ? 100u : static_cast<std::uint32_t>(r.intact * 100 / r.clusters);
        EXPECT_EQ(share.percent, percent) << r.entry->path;
    }
    for (const Entry& entry : manifest->entries)
        if (!entry.deleted && entry.type == "file") {
            RecoverableShare share{};
            ASSERT_EQ(JFSQueryRecoverable(volume.get(), entry.inode, 0, &share), 0u) << entry.path;
            EXPECT_EQ(share.percent, 100u) << entry.path;
        }
    // A folder is refused with its own code, and a null result pointer is an invalid parameter.
    RecoverableShare share{};
    EXPECT_EQ(JFSQueryRecoverable(volume.get(), manifest->find("/live")->inode, 0, &share), JTE_INTERNAL_ERROR);
    EXPECT_EQ(JFSQueryRecoverable(volume.get(), 2, 0, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_P(NtfsShapes, PartialCopyWritesTheIntactClustersAndZerosForTheTakenOnes) {
    std::size_t partial = 0;
    for (const auto& [inode, r] : removed) {
        testing_support::CopyResult copy = testing_support::ReadWholeFile(volume.get(), inode, 0, JFSREADALL_PARTIAL);
        ASSERT_EQ(copy.code, 0u) << r.entry->path;
        // The copy keeps the file's full size even where clusters are lost, since zeros stand in
        // for them and later bytes keep their offsets.
        ASSERT_EQ(copy.bytes.size(), r.entry->size) << r.entry->path;
        // An intact file copies whole as without the flag; a partly taken one as the manifest's partial bytes.
        const std::string expected = r.intact < r.clusters ? r.partialSha256 : *r.entry->sha256;
        EXPECT_EQ(testing_support::Sha256Hex(copy.bytes), expected) << r.entry->path;
        partial += r.intact < r.clusters;
    }
    EXPECT_GE(partial, 2u);
}

// A removed folder is listed by the scan as a folder, and listing it gives back what its
// removed children's names say they were in, down the whole tree.
TEST_P(NtfsShapes, ARemovedFolderListsItsRemovedChildrenDownTheTree) {
    std::map<std::uint32_t, FileEntry> scanned;
    // The scan's entries by record number, so that each removed folder can be looked up below.
    for (const FileEntry& entry : testing_support::FindAll(volume.get(), 0)) scanned[entry.inode] = entry;
    std::size_t folders = 0;
    for (const Entry& folder : manifest->entries) {
        if (!folder.deleted || folder.type != "dir" || !folder.path.starts_with("/gone")) continue;
        ++folders;
        ASSERT_EQ(scanned.count(folder.inode), 1u) << folder.path;
        EXPECT_NE(scanned[folder.inode].attributes & FILE_ATTR_DIRECTORY, 0u) << folder.path;
        std::vector<char> original(1024);
        ASSERT_EQ(JFSQueryFolder(volume.get(), folder.inode, 0, original.data(), 1024), 0u);
        // The folder reported is the parent's path. For "/gone/a" the last slash is at 5, giving
        // "/gone"; for "/gone" it is at 0, and the minimum of 1 keeps the root's "/" instead of an
        // empty string.
        EXPECT_EQ(std::string(original.data()), folder.path.substr(0, std::max<std::size_t>(1, folder.path.rfind('/'))));
        std::set<std::string> expected, listed;
        for (const Entry* child : manifest->children(folder.path, true)) expected.insert(child->name());
        // Starts as a failure, so the check for 0 after the loop passes only if the listing really
        // set the code.
        std::uint32_t code = 1;
        for (const FileEntry& child : testing_support::ListDirectory(volume.get(), folder.inode, 0, &code, 2)) {
            listed.insert(child.name);
            const Entry* known = manifest->find(folder.path + "/" + child.name);
            ASSERT_NE(known, nullptr) << child.name;
            EXPECT_EQ(child.inode, known->inode) << child.name;
            EXPECT_EQ((child.attributes & FILE_ATTR_DIRECTORY) != 0, known->type == "dir") << child.name;
            if (known->type == "file") {
                EXPECT_EQ(child.size, known->size) << child.name;
            }
        }
        EXPECT_EQ(code, 0u);
        // The loop only shows that each listed child is known; comparing the sets also shows that
        // none is missing.
        EXPECT_EQ(listed, expected) << folder.path;
    }
    // Guards against a filter that matches nothing, with which the loop would pass without
    // checking a folder.
    EXPECT_EQ(folders, 3u);
}

// The suffix is the cluster size: 12 characters of "ntfs-shapes-" and 4 of ".img" are cut, so
// "ntfs-shapes-512.img" (19 long) leaves 3, "512". GoogleTest allows no hyphens or dots in these
// names.
INSTANTIATE_TEST_SUITE_P(Clusters, NtfsShapes, ::testing::Values("ntfs-shapes-512.img", "ntfs-shapes-4096.img"),
                         [](const auto& info) { return std::string(info.param).substr(12, std::string(info.param).size() - 16); });
