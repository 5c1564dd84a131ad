#include "file_extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <vector>

#include "codes.h"
#include "new_names.h"
#include "dtree.h"
#include "inode.h"
#include "layout.h"
#include "names.h"
#include "rescue_access.h"
#include "tree_walks.h"
#include "xtree.h"

namespace rescue {
namespace {

constexpr std::uint32_t kRegularFile = 0x8000;
// Bounds the recursion of internal(): the root is depth 0, and a page at depth 32 may not lead to
// further children.
constexpr int kMaxDepth = 32;

// Blocks of one extent read and written together: 1 MiB per call.
constexpr std::uint64_t kRunBytes = 1 << 20;

// The blocks of one file going to one output file: each block lands at its logical
// offset, so holes stay holes; the size is set at the end of a whole copy only, and only
// where the bytes written do not reach it (a file ending in a hole). A copy that stops
// keeps what it read and says why.
struct Copy {
    Rescue& r;
    int fd;
    std::uint64_t size;
    std::uint64_t blockSize;
    std::set<std::uint64_t> visited;
    std::uint64_t written = 0;  // bytes that reached the output file
    std::uint64_t end = 0;      // the end of the last bytes written

    // Bytes of `buffer` at their place in the file.
    bool put(const std::uint8_t* buffer, std::size_t length, std::uint64_t position) {
        ssize_t done = pwrite(fd, buffer, length, static_cast<off_t>(position));
        if (done > 0) {
            written += static_cast<std::uint64_t>(done);
            end = std::max(end, position + static_cast<std::uint64_t>(done));
        }
        if (done == static_cast<ssize_t>(length)) return true;
        // A short write leaves errno alone: the disk is full.
        ErrorLine("GetXtreeXAD: Error write rc=%u\n", done < 0 ? platform::CodeFromErrno(errno) : 112u);
        return false;
    }

    // Bytes of the file from `position` on that `blocks` whole blocks hold.
    std::size_t fileBytes(std::uint64_t position, std::uint64_t blocks) const {
        return static_cast<std::size_t>(std::min(blocks * blockSize, size - position));
    }

    // One block read and written on its own, as a run that failed is gone through again.
    bool copyBlock(std::uint64_t block, std::uint64_t position) {
        std::uint8_t* buffer = r.copyBuffer.data();
        if (ReadVolume(r, BlockAt(r, block), static_cast<std::uint32_t>(blockSize), buffer) != 0) {
            ErrorLine("GetXtreeXAD: Error read rc=%u\n", 1u);
            return false;
        }
        return put(buffer, fileBytes(position, 1), position);
    }

    // `blocks` blocks from aggregate block `first`, landing at `position`: in one read and
    // one write, or, where the read fails, block by block, so that the blocks before a
    // bad one are kept.
    bool copyRun(std::uint64_t first, std::uint64_t blocks, std::uint64_t position) {
        std::uint8_t* buffer = r.copyBuffer.data();
        const auto length = static_cast<std::uint32_t>(blocks * blockSize);
        if (ReadWholeRun(r, BlockAt(r, first), length, buffer)) return put(buffer, fileBytes(position, blocks), position);
        for (std::uint64_t k = 0; k < blocks; ++k)
            if (!copyBlock(first + k, position + k * blockSize)) return false;
        return true;
    }

    int leaf(const jfs::XtreeNode& page) {
        const std::uint64_t runBlocks = r.copyBuffer.size() / blockSize;
        for (int i = jfs::XtreeNode::kFirstEntry; i < page.end(); ++i) {
            jfs::Xad xad = *page.entry(i);
            for (std::uint64_t k = 0; k < xad.length;) {
                std::uint64_t position = (xad.offset + k) * blockSize;
                if (xad.address + k >= VolumeBlocks(r)) {
                    ErrorLine("GetXtreeXAD: Error read rc=%u\n", static_cast<unsigned>(kBadRequest));
                    return 1;
                }
                if (position >= size) return 0;  // the file is complete
                // The run ends at the extent's end, the volume's end, the file's end or the buffer's.
                std::uint64_t blocks = std::min({xad.length - k, VolumeBlocks(r) - (xad.address + k),
                                                 (size - position + blockSize - 1) / blockSize, runBlocks});
                if (!copyRun(xad.address + k, blocks, position)) return 1;
                k += blocks;
            }
        }
        return 0;
    }

    // InternalXAD: the child pages in entry order.
    int internal(const jfs::XtreeNode& page, int depth) {
        // An internal page without entries leads to no data, so it is an error here; run() handles
        // an empty root before it gets this far.
        if (page.nextIndex() <= jfs::XtreeNode::kFirstEntry) {
            ErrorLine("GetXtreeXAD: Internal xtree UFO started %u\n", static_cast<unsigned>(page.nextIndex()));
            return 1;
        }
        // Each level of the recursion needs its own buffer: `page` is still read for the next
        // entry after a child's whole subtree has been walked.
        std::vector<std::uint8_t> child(jfs::kPageSize);
        for (int i = jfs::XtreeNode::kFirstEntry; i < page.end(); ++i) {
            jfs::Xad xad = *page.entry(i);
            std::uint64_t at = BlockAt(r, xad.address);
            // The order matters: the depth and the visited set are tested before the read, so a
            // looping tree ends without reading the repeated page.
            if (depth >= kMaxDepth || !visited.insert(xad.address).second ||
                ReadAligned(r, at, jfs::kPageSize, child.data()) != 0) {
                std::printf("InternalXAD: error reading xtpage %lld\n", static_cast<long long>(at));
                return 1;
            }
            auto node = jfs::XtreeNode::Open(platform::ByteView(child.data(), child.size()));
            if (!node || node->nextIndex() < 2) {
                ErrorLine("GetXtreeXAD: InternalXAD: hmm..\n");
                return 1;
            }
            if (walk(*node, depth + 1) == 1) return 1;
        }
        return 0;
    }

    int walk(const jfs::XtreeNode& page, int depth) { return page.leaf() ? leaf(page) : internal(page, depth); }

    // A root whose entries were all released keeps the block its first entry named.
    int releasedRoot(const jfs::XtreeNode& root) {
        auto first = root.entry(jfs::XtreeNode::kFirstEntry);
        if (size == 0 || !first || first->address == 0) return 0;
        if (first->address >= VolumeBlocks(r)) {
            ErrorLine("GetXtreeXAD: Error read rc=%u\n", 1u);
            return 1;
        }
        return copyBlock(first->address, 0) ? 0 : 1;
    }

    // True when the whole file was written; then it has its size.
    bool run(const std::vector<std::uint8_t>& image, std::uint32_t inode) {
        auto root = jfs::XtreeNode::Open(jfs::TreeRootOf(platform::ByteView(image.data(), image.size())));
        if (!root) return false;
        int stopped = 0;
        if (root->nextIndex() <= jfs::XtreeNode::kFirstEntry) {
            if (!root->leaf()) std::printf("GetXtree: UFOs in %d inode\n", static_cast<int>(inode));
            stopped = releasedRoot(*root);
        } else {
            stopped = walk(*root, 0);
        }
        if (stopped != 0) return false;
        if (end < size && ftruncate(fd, static_cast<off_t>(size)) != 0) {
            ErrorLine("GetXtreeXAD: Error write rc=%u\n", platform::CodeFromErrno(errno));
            return false;
        }
        return true;
    }
};

// Must follow the last write, which would set the modification time anew. It works on the open
// descriptor, so the name is not looked up again.
void GiveInodeTimes(int fd, const jfs::Dinode& dinode) {
    std::array<struct timespec, 2> times = TimesOf(dinode);
    futimens(fd, times.data());
    if ((dinode.os2Attributes() & 0x01) != 0) {  // read-only
        struct stat info {};
        // Only the owner's write bit is cleared: mode 0644 becomes 0444. The descriptor already
        // open stays writable.
        if (fstat(fd, &info) == 0) fchmod(fd, info.st_mode & ~S_IWUSR);
    }
}

// A copy that stopped keeps what it wrote under a name that says so; one that wrote
// nothing leaves nothing behind.
void KeepIncomplete(Rescue& r, const Copy& copy) {
    const std::string path = OutputPath(r);
    if (copy.written == 0) {
        CountFailure(r, path + ": nothing could be copied");
        unlink(path.c_str());
        std::printf("GetXtree: nothing of %s could be copied: not kept\n", r.nameBuffer.c_str());
        return;
    }
    const std::string kept = platform::MarkIncomplete(path);
    CountFailure(r, path + ": cut short, kept as " + kept);
    std::printf("GetXtree: %s is not whole (%llu of %llu bytes): kept as %s\n", r.nameBuffer.c_str(),
                static_cast<unsigned long long>(copy.written), static_cast<unsigned long long>(copy.size),
                kept.c_str());
}

// Copies a regular file into a new file nameBuffer; its times too, when asked.
void CopyToNewFile(Rescue& r, const std::vector<std::uint8_t>& image, std::uint32_t inode, const jfs::Dinode& dinode,
                   const char* createFailure, bool withTimes) {
    if (!jfs::SizeFitsXtree(dinode.size, r.geometry.l2BlockSize)) {
        ErrorLine("GetXtree: size %llu of inode %u is more than a JFS volume holds: damaged, not copied\n",
                  static_cast<unsigned long long>(dinode.size), inode);
        CountFailure(r, "inode " + std::to_string(inode) + ": a size no JFS volume holds");
        return;
    }
    int fd = CreateOutputFile(r, createFailure);
    if (fd < 0) {
        CountFailure(r, OutputPath(r) + ": could not be created");
        return;
    }
    const auto blockSize = static_cast<std::uint64_t>(r.geometry.blockSize);
    if (r.copyBuffer.size() != kRunBytes) r.copyBuffer.resize(kRunBytes);
    Copy copy{r, fd, dinode.size, blockSize, {}};
    const bool whole = copy.run(image, inode);
    if (whole && withTimes) GiveInodeTimes(fd, dinode);
    if (close(fd) != 0 && whole) {
        ErrorLine("GetXtreeXAD: Error write rc=%u\n", platform::CodeFromErrno(errno));
        KeepIncomplete(r, copy);
        return;
    }
    if (!whole) KeepIncomplete(r, copy);
}

// The entries of a directory, in name order, through its root or its chain of leaves.
template <typename Visit>
bool ForEachEntry(Rescue& r, const std::vector<std::uint8_t>& image, Visit visit) {
    // True only when `visit` returned true and so ended the walk; a root that does not open and a
    // walk that ends otherwise both give false. An entry without a usable head slot is passed
    // over.
    auto root = jfs::DtreeNode::OpenRoot(jfs::TreeRootOf(platform::ByteView(image.data(), image.size())));
    if (!root) return false;
    auto visitLeaf = [&](const jfs::DtreeNode& node) {
        for (int i = 0; i < node.entryCount(); ++i) {
            auto slot = node.entrySlot(i);
            if (slot && visit(node, *slot)) return true;
        }
        return false;
    };
    return jfs::WalkDirectoryLeaves(*root, PageReaderOf(r), visitLeaf) == jfs::DirectoryWalkEnd::Stopped;
}

}  // namespace

int GetXtree(Rescue& r, std::uint32_t inode) {
    if (r.settings.printOnly) return 1;
    std::vector<std::uint8_t> image;
    std::uint64_t at = 0;
    if (ReadInode(r, inode, image, &at) != 0) {
        std::printf("GetXtree: error reading inode %llu\n", static_cast<unsigned long long>(at));
        CountFailure(r, "inode " + std::to_string(inode) + " (" + r.nameBuffer + "): could not be read");
        return 0;
    }
    jfs::Dinode dinode = *jfs::DecodeDinode(platform::ByteView(image.data(), image.size()));
    if (dinode.isDirectory()) {
        std::printf("GetXtree: directory!\n");
        return 0;
    }
    // Links and devices keep no data in extents; what their tree root holds is no file.
    if ((dinode.mode & jfs::Dinode::kTypeMask) != kRegularFile) {
        std::printf("GetXtree: not a regular file\n");
        return 0;
    }
    CopyToNewFile(r, image, inode, dinode, "GetXtree: Error create file %s, rc=%u action=%u\n", true);
    return 1;
}

void FindFile(Rescue& r, const std::string& wanted) {
    std::printf("file: %s\n", wanted.c_str());
    std::string built = "/";
    std::uint32_t directory = jfs::kRootDirectory;
    std::optional<std::uint32_t> found;
    for (int levels = 0; levels < 256 && !found; ++levels) {
        std::uint64_t address = 0;
        std::vector<std::uint8_t> image(jfs::kInodeSize);
        if (LocateInodeByMap(r, directory, address, 1000, true) != 0) {
            std::printf("INODE: Error reading iag\n");
            break;
        }
        if (ReadAligned(r, address, jfs::kInodeSize, image.data()) != 0) {
            std::printf("file: error reading inode %u\n", directory);
            break;
        }
        if (!jfs::DecodeDinode(platform::ByteView(image.data(), image.size()))->isDirectory()) {
            std::printf("FindFile: Not a directory!\n");
            break;
        }
        std::optional<std::uint32_t> next;
        bool isDirectory = false;
        ForEachEntry(r, image, [&](const jfs::DtreeNode& node, int slot) {
            auto entry = jfs::AssembleName(node, slot, jfs::LeafLayoutOf(r.geometry.superblockFlags));
            if (!entry) return false;
            std::optional<std::string> name = ConvertedName(r, entry->name);
            if (!name) {  // compare by low bytes, as the names were written
                name.emplace();
                for (std::uint16_t c : entry->name)
                    if (c != 0) name->push_back(static_cast<char>(c & 0xFF));
            }
            std::string candidate = built + *name;
            std::size_t end = wanted.find('/', built.size());
            if (wanted.compare(0, end == std::string::npos ? wanted.size() : end, candidate) != 0) return false;
            std::vector<std::uint8_t> child;
            isDirectory = ReadInode(r, entry->inode, child) == 0 &&
                          jfs::DecodeDinode(platform::ByteView(child.data(), child.size()))->isDirectory();
            next = entry->inode;
            built = candidate + "/";
            return true;
        });
        if (!next) break;
        if (isDirectory) {
            std::printf("Finding dir %s inode: %u\n", built.c_str(), *next);
            if (built.size() > wanted.size()) break;  // the path names a directory
            directory = *next;
        } else {
            found = next;
        }
    }
    if (!found) {
        std::printf("Error open file: %s - %u\n", wanted.c_str(), 0u);
        CountFailure(r, wanted + ": not found");
        return;
    }
    std::vector<std::uint8_t> image;
    if (ReadInode(r, *found, image) != 0) {
        std::printf("TestDir: Error reading inode %u\n", *found);
        CountFailure(r, wanted + ": its inode could not be read");
        return;
    }
    jfs::Dinode dinode = *jfs::DecodeDinode(platform::ByteView(image.data(), image.size()));
    // Links and devices keep no data in extents; what their tree root holds is no file.
    if ((dinode.mode & jfs::Dinode::kTypeMask) != kRegularFile) {
        std::printf("GetXtree: not a regular file\n");
        CountFailure(r, wanted + ": not a regular file");
        return;
    }
    r.nameBuffer = SafeComponent(wanted.substr(wanted.rfind('/') + 1), *found);
    std::printf("open file: %s - %llu\n", r.nameBuffer.c_str(), static_cast<unsigned long long>(dinode.size));
    CopyToNewFile(r, image, *found, dinode, "FindFile: Error create file %s, rc=%u action=%u\n", false);
}

}  // namespace rescue
