/*
 * Recreates a directory tree on disk by recursion between three functions. getfile checks one
 * directory inode and passes its leaf nodes to TestDir, which sends directories to HandleDirectory
 * and other entries to GetXtree; HandleDirectory makes and enters the folder, then calls getfile
 * again. The process's working directory is shared state: unless only printing, it has to be the
 * output folder of the directory being walked, so each descent is paired with a chdir back up.
 * Rescue carries the rest between calls: depth, the directories met, the reference stamp and the
 * failures.
 */
#include "tree_rescue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "codes.h"
#include "file_extraction.h"
#include "inode.h"
#include "layout.h"
#include "names.h"
#include "new_names.h"
#include "rescue_access.h"

namespace rescue {
namespace {

constexpr std::uint32_t kMaxTreeDepth = 1000;  // a loop of directories ends here
const char* const kDashes = "-------------------------------\n";
const char* const kCarets = "^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^\n";

// Keeps r.depth right on every return path of getfile. The choice to count is stored once, so the
// destructor undoes exactly what the constructor did.
struct DepthGuard {
    Rescue& r;
    bool counted;
    DepthGuard(Rescue& rescue) : r(rescue), counted(rescue.settings.levelLimit != 0) {
        if (counted) ++r.depth;
    }
    ~DepthGuard() {
        if (counted) --r.depth;
    }
};

// A new directory to write into, beside anything of that name already in the output
// (then its first free variant, "name (1)"), entered as made (never a link that could
// lead out of the destination). `made` is its name.
std::uint32_t EnterNewDirectory(const std::string& name, std::string& made) {
    if (std::uint32_t code = platform::CreateNewFolder("", name, made)) return code;
    if (made != name) std::printf("%s is in the output already: made as %s\n", name.c_str(), made.c_str());
    struct stat info {};
    // lstat looks at the entry itself, so a link put in place of the new folder fails the
    // directory test below instead of being followed.
    if (lstat(made.c_str(), &info) != 0) return platform::CodeFromErrno(errno);
    if (!S_ISDIR(info.st_mode)) return 5;
    return chdir(made.c_str()) == 0 ? 0 : platform::CodeFromErrno(errno);
}

// Sets the times by name relative to the working directory, so it has to run after the return to
// the parent. It also has to come after the contents are written, because creating entries changes
// a folder's modification time. Failures here are printed but not counted.
void GiveDirectoryTimes(Rescue& r, std::uint32_t inode, const std::string& name) {
    std::vector<std::uint8_t> image;
    if (ReadInode(r, inode, image) != 0) {
        std::printf("TestDir: Error reading inode %u\n", inode);
        return;
    }
    jfs::Dinode dinode = *jfs::DecodeDinode(platform::ByteView(image.data(), image.size()));
    if (!dinode.isDirectory()) return;
    std::array<struct timespec, 2> times = TimesOf(dinode);
    if (utimensat(AT_FDCWD, name.c_str(), times.data(), AT_SYMLINK_NOFOLLOW) != 0)
        ErrorLine("DosQueryPathInfo \"%s\" rc=%d\n", name.c_str(), static_cast<int>(platform::CodeFromErrno(errno)));
}

// Returns 1 only when the way back up fails: later siblings would then land in the wrong folder,
// so TestDir stops. Any other trouble costs just this directory and returns 0.
int HandleDirectory(Rescue& r, std::uint32_t inode) {
    std::printf("DIR\n");
    std::string name = r.nameBuffer;
    // A directory is met once: an entry that names one on the way down, or one already
    // rescued, comes from a damaged slot and would loop.
    if (r.directoriesOnPath.count(inode) != 0 || r.directoriesDone.count(inode) != 0) {
        std::printf("file: dir \"%s\" inode %u is already in the rescue, skipped\n", name.c_str(), inode);
        return 0;
    }
    if (!r.settings.printOnly) {
        if (std::uint32_t code = EnterNewDirectory(r.nameBuffer, name)) {
            // Only this directory is lost; its later siblings are still rescued.
            std::printf("file: Can't create dir \"%s\", rc=%u action=%u\n", r.nameBuffer.c_str(), code, 0u);
            CountFailure(r, "folder " + r.nameBuffer + " could not be made");
            return 0;
        }
    }
    // A limit of 0 means no limit. With a limit of 2 and depth starting at 0, the top getfile runs
    // at depth 1, so its subdirectories are walked; those run at depth 2, and their own
    // subdirectories are created but stay empty.
    if (r.settings.levelLimit == 0 || r.depth < r.settings.levelLimit) getfile(r, inode);
    // Printing never entered a folder, so going up here would leave the starting directory.
    if (r.settings.printOnly) return 0;
    if (chdir("..") != 0) {
        std::printf("file: Error return dir %s, rc=%u action=%u\n", r.nameBuffer.c_str(),
                    platform::CodeFromErrno(errno), 0u);
        CountFailure(r, "could not go back up from folder " + r.nameBuffer);
        return 1;
    }
    GiveDirectoryTimes(r, inode, name);
    return 0;
}

}  // namespace

int TestDir(Rescue& r, const jfs::DtreeNode& node) {
    for (int i = 0; i < node.entryCount(); ++i) {
        auto slot = node.entrySlot(i);
        auto inode = slot ? ret_file(r, node, *slot) : std::nullopt;
        if (!inode) continue;
        std::vector<std::uint8_t> image;
        std::uint64_t at = 0;
        // Stays false when the inode cannot be read, so such an entry still goes to GetXtree as a
        // non-directory.
        bool directory = false;
        if (ReadInode(r, *inode, image, &at) != 0)
            std::printf("TestDir: Error reading inode N:%d at %llu\n", static_cast<int>(*inode),
                        static_cast<unsigned long long>(at));
        else
            directory = jfs::DecodeDinode(platform::ByteView(image.data(), image.size()))->isDirectory();
        if (!directory) {
            std::printf("\n");
            GetXtree(r, *inode);
        } else if (HandleDirectory(r, *inode) == 1) {
            return 1;
        }
    }
    return 0;
}

void getfile(Rescue& r, std::uint32_t inode) {
    std::fflush(stdout);
    if (inode == 0) {
        std::printf("file: invalid inode=0\n\n");
        return;
    }
    DepthGuard guard(r);
    // Counts every level, whereas r.depth moves only when a level limit is set. It needs static
    // storage because the local struct below could not use an automatic variable.
    static thread_local std::uint32_t nesting = 0;
    // Nesting values 0 to 999 pass, so 1000 directories can be open at once and the next one is
    // refused.
    if (nesting >= kMaxTreeDepth) {
        std::printf("file: dir inode %u lies deeper than %u levels, skipped\n", inode, kMaxTreeDepth);
        CountFailure(r, "directory inode " + std::to_string(inode) + ": deeper than the rescue goes");
        return;
    }
    // Marks the directory as in progress, then as done on any later return, even a failed one, so
    // HandleDirectory will not try it a second time.
    struct OnPath {
        Rescue& r;
        std::uint32_t inode;
        OnPath(Rescue& rescue, std::uint32_t directory) : r(rescue), inode(directory) {
            ++nesting;
            r.directoriesOnPath.insert(inode);
        }
        ~OnPath() {
            --nesting;
            r.directoriesOnPath.erase(inode);
            r.directoriesDone.insert(inode);
        }
    } onPath(r, inode);

    std::vector<std::uint8_t> image;
    // A directory whose inode or tree cannot be read loses what it holds: the run says so
    // in its exit code.
    if (ReadInode(r, inode, image) != 0) {
        std::printf("getfile: error reading inode %u\n", inode);
        CountFailure(r, "directory inode " + std::to_string(inode) + " could not be read");
        return;
    }
    platform::ByteView view(image.data(), image.size());
    std::uint32_t stamp = *view.u32(0);
    jfs::Dinode dinode = *jfs::DecodeDinode(view);
    // While both values are zero, the first inode read here sets the reference. After that both
    // must match: with a reference of stamp 7 and fileset 16, an inode with stamp 7 and fileset 17
    // is rejected.
    if (r.referenceStamp == 0 && r.referenceFileset == 0) {
        r.referenceStamp = stamp;
        r.referenceFileset = dinode.fileset;
    } else if (stamp != r.referenceStamp || dinode.fileset != r.referenceFileset) {
        std::printf("file: destroed inode %u\n", inode);
        CountFailure(r, "directory inode " + std::to_string(inode) + " is of another volume or fileset");
        return;
    }
    if (!dinode.isDirectory()) {
        std::printf("file: Not a directory!\n");
        std::printf("+++++++++++++++++++++++++++++++\n");
        return;
    }
    std::printf("%s", kDashes);
    std::printf("%u\t..\n", dinode.parent);
    // The root node comes out of the inode image already read, so a directory whose root is a leaf
    // needs no tree page.
    auto root = jfs::DtreeNode::OpenRoot(jfs::TreeRootOf(view));
    if (!root) {
        CountFailure(r, "directory inode " + std::to_string(inode) + ": its tree is damaged");
        return;
    }
    if (root->leaf()) {
        if (root->entryCount() == 0) return;
        TestDir(r, *root);
        std::printf("%s", kCarets);
        return;
    }
    // The callback returns true to end the walk once TestDir reports 1.
    jfs::DirectoryWalkEnd end = jfs::WalkDirectoryLeaves(
        *root, PageReaderOf(r), [&r](const jfs::DtreeNode& leaf) { return TestDir(r, leaf) == 1; });
    if (end == jfs::DirectoryWalkEnd::DescentFailed) {
        std::printf("File:  Error reading dtree node %u\n", inode);
        CountFailure(r, "directory inode " + std::to_string(inode) + ": a tree page could not be read");
        return;
    }
    if (end == jfs::DirectoryWalkEnd::SiblingFailed) {
        std::printf("file: Error reading leaf node %u\n", inode);
        CountFailure(r, "directory inode " + std::to_string(inode) + ": a leaf page could not be read");
        return;
    }
    std::printf("%s", kCarets);
}

}  // namespace rescue
