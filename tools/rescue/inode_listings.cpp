#include "inode_listings.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "date_time.h"
#include "deleted_names.h"
#include "file_extraction.h"
#include "inode.h"
#include "layout.h"
#include "names.h"
#include "new_names.h"
#include "rescue_access.h"

namespace rescue {
namespace {

const char* const kUndeleteHeader =
    "Inode#  Times: Accessed            Changed                 Modified              Created               Size\n";
const char* const kSearchHeader =
    "Inode#  Times: Accessed           Changed             Modified           Created         Size   Owner  Flag\n";

// Unpacks a packed time and date. The time has hours from bit 11, minutes in bits 5 to 10 and
// two-second units in the low 5 bits: 0x6C8F prints as 13:36:30, and odd seconds cannot be shown.
// The date has years since 1980 from bit 9, the month in bits 5 to 8 and the day below.
void PrintStamp(std::uint32_t seconds, char separator) {
    readers::PackedDateTime packed = readers::PackDateTime(seconds);
    std::printf("%2.2d:%2.2d:%2.2d ", packed.time >> 11, (packed.time >> 5) & 0x3F, (packed.time & 0x1F) * 2);
    std::printf(separator == '\t' ? "%2.2d-%2.2d-%4.4d\t" : "%2.2d-%2.2d-%4.4d ", packed.date & 0x1F,
                (packed.date >> 5) & 0x0F, 1980 + (packed.date >> 9));
}

// Access, change, modify and creation stamps; `separator` after each but the last.
void PrintStamps(const jfs::Dinode& d, char separator) {
    PrintStamp(d.accessTime, separator);
    PrintStamp(d.changeTime, separator);
    PrintStamp(d.modifyTime, separator);
    PrintStamp(d.createTime, '\t');
}

// The 32-bit word at byte 244 of the inode, so the image must hold at least 248 bytes. SearchWalk
// compares it with the /S value, and the listings print it.
std::uint32_t OwnerWord(const std::vector<std::uint8_t>& image) { return *platform::ByteView(image.data(), image.size()).u32(244); }

// The decoded result is taken unchecked, so callers must pass the image of a whole inode.
jfs::Dinode Decode(const std::vector<std::uint8_t>& image) {
    return *jfs::DecodeDinode(platform::ByteView(image.data(), image.size()));
}

// Inode numbers from 3 on: each located, read and handed on. The walk ends at the first
// number beyond the inode map, unless the geometry was typed in (then the scan finds
// inodes one by one).
void WalkInodes(Rescue& r, const char* who, bool endOnReadFailure,
                const std::function<void(std::uint32_t, const std::vector<std::uint8_t>&, std::uint32_t)>& visit) {
    std::vector<std::uint8_t> image;
    if (ReadInode(r, jfs::kRootDirectory, image) != 0) {
        std::printf("%s: error find inode inum:%d %u %u\n", who, 2, 0u, 1u);
        CountFailure(r, "the root directory (inode 2) could not be read: nothing could be listed");
        return;
    }
    const std::uint32_t fileset = Decode(image).fileset;
    for (std::uint64_t n = 3; n < r.geometry.totalBlocks && n <= UINT32_MAX; ++n) {
        std::uint64_t address = 0;
        std::uint32_t code = r.geometry.manualGeometry ? ScanForInode(r, static_cast<std::uint32_t>(n), address)
                                                       : LocateInodeByMap(r, static_cast<std::uint32_t>(n), address, 10000, true);
        if (code == kIagNotFound) break;
        // An inode of an extent the map released, found by the deep search.
        if (auto freed = r.freedInodes.find(static_cast<std::uint32_t>(n)); code != 0 && freed != r.freedInodes.end()) {
            address = freed->second;
            code = 0;
        }
        if (code != 0) continue;
        image.assign(jfs::kInodeSize, 0);
        if (ReadAligned(r, address, jfs::kInodeSize, image.data()) != 0) {
            std::printf("file: error reading inode inum:%d %u\n", static_cast<int>(n), static_cast<unsigned>(address));
            CountFailure(r, "inode " + std::to_string(n) + " could not be read");
            if (endOnReadFailure) break;
            continue;
        }
        visit(static_cast<std::uint32_t>(n), image, fileset);
    }
}

// Salvonix's rule for a deleted file: an inode of the fileset with link count 0 that
// once held a file (slots never used have no creation time).
bool UndeleteCandidate(const jfs::Dinode& d, std::uint32_t fileset) {
    return d.fileset == fileset && d.linkCount == 0 && d.createTime != 0;
}

// The names pass of the reader over the rescue program's own reads.
jfs::NamesSource NamesSourceOf(Rescue& r) {
    jfs::NamesSource source;
    source.layout = jfs::LeafLayoutOf(r.geometry.superblockFlags);
    const std::uint64_t blockSize = static_cast<std::uint64_t>(r.geometry.blockSize);
    const std::uint64_t logAt = r.geometry.inlineLogAt * blockSize;
    std::vector<std::uint8_t> page(jfs::kPageSize);
    const std::uint64_t room = std::uint64_t{r.geometry.inlineLogBlocks} * blockSize / jfs::kPageSize;
    if (room > 2 && ReadAligned(r, logAt + jfs::kPageSize, jfs::kPageSize, page.data()) == 0) {
        if (auto log = jfs::DecodeLogSuperblock(platform::ByteView(page.data(), page.size())))
            source.logPages = static_cast<std::uint32_t>(std::min<std::uint64_t>(log->pages, room));
    }
    source.readLogPage = [&r, logAt](std::uint32_t index, std::uint32_t count, std::uint8_t* target) {
        return ReadAligned(r, logAt + std::uint64_t{index} * jfs::kPageSize, count * jfs::kPageSize, target);
    };
    source.readBlock = [&r, blockSize](std::uint64_t block, std::uint8_t* target) {
        if (block > UINT64_MAX / blockSize) return 1u;
        return ReadAligned(r, block * blockSize, jfs::kPageSize, target);
    };
    source.readInode = [&r](std::uint32_t inode, std::uint8_t* target) {
        std::vector<std::uint8_t> image;
        if (ReadInode(r, inode, image) != 0 || image.size() < jfs::kInodeSize) return false;
        std::memcpy(target, image.data(), jfs::kInodeSize);
        return true;
    };
    return source;
}

// Where a restored inode (one the walk takes for deleted) goes: under its own name in
// the folders it was in, recreated below the output, when the names pass found a name
// that fits the inode and that no earlier file of this run took; else
// "Restored<n>.From.JFS" in the output itself.
class RestoredNames {
public:
    explicit RestoredNames(Rescue& r) : r_(r) {}

    // Runs the names pass; without it every file keeps its numbered name.
    void collect() {
        source_ = NamesSourceOf(r_);
        names_ = jfs::CollectDeletedNames(source_);
    }

    // The name of the file, and the folder (relative, made when new) it goes into.
    std::pair<std::string, std::string> of(std::uint32_t inode, const std::vector<std::uint8_t>& image) {
        if (auto found = nameOf(inode, platform::ByteView(image.data(), image.size()))) {
            std::string folder = folderOf(found->directory);
            if (auto converted = ConvertedName(r_, Terminated(found->name))) {
                std::string safe = SafeComponent(*converted, inode);
                if (used_.insert(platform::JoinPath(folder, safe)).second) return {safe, folder};
            }
        }
        return {"Restored" + std::to_string(inode) + ".From.JFS", ""};
    }

private:
    static std::vector<std::uint16_t> Terminated(std::vector<std::uint16_t> name) {
        name.push_back(0);
        return name;
    }

    // The name a deleted folder's tree gives (the deep search's), else the names pass's
    // (with /N or --deep), each when it fits the inode; none when both give one and they
    // differ.
    std::optional<jfs::DeletedName> nameOf(std::uint32_t inode, const platform::ByteView& image) const {
        auto tree = r_.treeNames.find(inode);
        auto pass = names_.find(inode);
        const bool treeFits = tree != r_.treeNames.end() && jfs::TreeNameFits(tree->second, image);
        const bool passFits = pass != names_.end() && jfs::NameFitsInode(pass->second, image);
        if (treeFits && passFits && (tree->second.name.name != pass->second.name ||
                                     tree->second.name.directory != pass->second.directory))
            return std::nullopt;
        if (treeFits) return tree->second.name;
        if (passFits) return pass->second;
        return std::nullopt;
    }

    // The folder `directory` was, recreated below the output once per run (beside any
    // folder of that name already there); "" when its path is not known whole.
    std::string folderOf(std::uint32_t directory) {
        auto known = folders_.find(directory);
        if (known != folders_.end()) return known->second;
        std::string made;
        if (auto path = jfs::FoundFolderPath(directory, r_.treeNames, r_.freedInodes, names_, source_))
            made = recreate(*path, directory);
        folders_.emplace(directory, made);
        return made;
    }

    // Each component of a "/a/b" path as a folder, the ones made earlier reused.
    std::string recreate(const jfs::Name& path, std::uint32_t directory) {
        std::string original, made;
        std::size_t at = 1;
        while (at < path.size()) {
            std::size_t end = at;
            while (end < path.size() && path[end] != '/') ++end;
            jfs::Name part(path.begin() + static_cast<std::ptrdiff_t>(at), path.begin() + static_cast<std::ptrdiff_t>(end));
            auto converted = ConvertedName(r_, Terminated(part));
            if (!converted) return "";
            original += "/" + *converted;
            auto done = recreated_.find(original);
            if (done == recreated_.end()) {
                std::string folder;
                if (platform::CreateNewFolder(made, SafeComponent(*converted, directory), folder) != 0) return "";
                done = recreated_.emplace(original, folder).first;
            }
            made = done->second;
            at = end + 1;
        }
        return made;
    }

    Rescue& r_;
    jfs::NamesSource source_;
    std::map<std::uint32_t, jfs::DeletedName> names_;
    std::set<std::string> used_;
    std::map<std::uint32_t, std::string> folders_;     // by directory inode
    std::map<std::string, std::string> recreated_;  // original folder path: the one made
};

void Restore(Rescue& r, std::uint32_t inode, const std::string& name, const std::string& folder = "") {
    r.nameBuffer = name;
    r.outputFolder = folder;
    GetXtree(r, inode);
    r.outputFolder.clear();
}

void SearchWalk(Rescue& r, bool directoriesOnly) {
    int total = 0;
    WalkInodes(r, "Sdir", false, [&](std::uint32_t n, const std::vector<std::uint8_t>& image, std::uint32_t fileset) {
        jfs::Dinode d = Decode(image);
        if (d.fileset != fileset || d.linkCount == 0) return;
        if (directoriesOnly && !d.isDirectory()) return;
        // A value above 1 selects the directories whose owner word equals it: 5 lists only those
        // with owner word 5. With 1 or less, all directories in use are listed.
        if (directoriesOnly && r.settings.searchDirs > 1 &&
            OwnerWord(image) != static_cast<std::uint32_t>(r.settings.searchDirs))
            return;
        std::printf("%d\t", static_cast<int>(n));
        PrintStamps(d, ' ');
        std::printf("%llu\t", static_cast<unsigned long long>(d.size));
        if (d.isDirectory()) std::printf("%u\t DIR", OwnerWord(image));
        std::printf("\n");
        ++total;
    });
    std::printf("Total %d\n", total);
}

}  // namespace

void Undelete(Rescue& r) {
    if (r.settings.undeleteParent > 2) {
        Restore(r, static_cast<std::uint32_t>(r.settings.undeleteParent), "Restored.From.JFS");
        return;
    }
    std::printf("Look %lld dinodes\n", static_cast<long long>(r.geometry.totalBlocks));
    std::printf("%s", kUndeleteHeader);
    int total = 0;
    std::optional<RestoredNames> names;
    WalkInodes(r, "Undelete", true, [&](std::uint32_t n, const std::vector<std::uint8_t>& image, std::uint32_t fileset) {
        jfs::Dinode d = Decode(image);
        // What the deep search found is deleted whatever its link count says.
        if (!UndeleteCandidate(d, fileset) && r.freedInodes.count(n) == 0) return;
        if (!names) {
            names.emplace(r);
            if ((r.settings.namesFromLog || r.settings.deepSearch) && r.settings.undeleteParent == 1) names->collect();
        }
        std::printf("%d\t", static_cast<int>(n));
        PrintStamps(d, '\t');
        std::printf("%llu\t", static_cast<unsigned long long>(d.size));
        if (d.isDirectory())
            std::printf("\tDIR");
        else if (r.settings.undeleteParent == 1 && d.size != 0) {
            auto [name, folder] = names->of(n, image);
            Restore(r, n, name, folder);
        }
        std::printf("\n");
        ++total;
    });
    std::printf("Total %d\n", total);
}

void SearchDirectories(Rescue& r) {
    std::printf("Find %d subdirs in %lld dinodes\n", static_cast<int>(r.settings.searchDirs),
                static_cast<long long>(r.geometry.totalBlocks));
    std::printf("%s", kSearchHeader);
    SearchWalk(r, true);
}

void SearchAll(Rescue& r) {
    std::printf("Find all in %lld dinodes\n", static_cast<long long>(r.geometry.totalBlocks));
    std::printf("%s", kSearchHeader);
    SearchWalk(r, false);
}

void ListInodes(Rescue& r) {
    std::printf("Look %lld dinodes\n", static_cast<long long>(r.geometry.totalBlocks));
    std::printf("%s", kUndeleteHeader);
    int total = 0;
    ScanVolume(r, [&](const std::uint8_t* bytes, std::uint64_t at) {
        // A copy below finds the inode kept here, without a scan of its own.
        if (!NoteScannedInode(r, bytes, at)) return true;
        // The row is finished from this copy after Restore has done reads of its own in the middle
        // of the scan.
        std::vector<std::uint8_t> image(bytes, bytes + jfs::kInodeSize);
        jfs::Dinode d = Decode(image);
        // The number comes from the inode itself, as the scan has no counter. This callback tests
        // neither link count nor fileset, so deleted inodes can be listed beside those in use.
        std::printf("%d\t", static_cast<int>(d.number));
        PrintStamps(d, '\t');
        std::printf("%llu\t", static_cast<unsigned long long>(d.size));
        if (d.isDirectory())
            std::printf("\tDIR");
        else if (r.settings.undeleteParent == 1 && d.size != 0)
            Restore(r, d.number, "Restored" + std::to_string(d.number) + ".From.JFS");
        // Printed for files as well as directories, unlike in SearchWalk.
        std::printf("\t%u\n", OwnerWord(image));
        ++total;
        return true;
    });
    std::printf("Total %d\n", total);
}

}  // namespace rescue
