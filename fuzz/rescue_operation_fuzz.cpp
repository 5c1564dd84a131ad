// The rescue program, fast: each input runs it once on the patched small volume (the
// least mkfs.jfs makes, with a little of every kind of content) for one small task (list a small directory one or two levels down, get one small file by path,
// restore a small directory's tree). The whole-volume runs (tree print, undelete and directory
// searches over every inode) are rescue_fuzz.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "jfs_reader.h"
#include "jfs_windows.h"
#include "reader_operations.h"
#include "salvonix.h"
#include "superblock.h"

namespace {

fuzzing::PatchedVolume* volume = nullptr;
fuzzing::Catalogue* catalogue = nullptr;
int disk = -1;
std::uint8_t* diskBytes = nullptr;  // the disk file mapped, so a patch costs no call
std::string diskPath;
std::vector<std::string> smallFiles;  // paths of the files a copy of takes little time
// Directories but the root whose trees are small: a listing or a restore of one is short.
std::vector<std::uint32_t> smallDirectories;
constexpr std::uint64_t kMostWeight = 96;

// The rescue's scan for the inodes the map cannot place reads the whole volume, and most
// damage leads to it. The volume is cut after its last block in use before the check's
// work space and the inline log at its end, which the fast tasks never read, and both
// superblocks say so: the scan then reads a fifth of what it would.
std::vector<std::uint8_t> CutAfterTheData(std::vector<std::uint8_t> image) {
    constexpr std::size_t kAggregateSizeAt = 0x08;  // in 512-byte units
    if (image.size() < jfs::kPrimarySuperblockAt + 4096) return image;
    auto superblock = jfs::DecodeSuperblock(platform::ByteView(image.data() + jfs::kPrimarySuperblockAt, 4096));
    if (!superblock) return image;
    std::uint64_t end = image.size();
    for (const jfs::Extent& tail : {superblock->fsckWorkSpace, superblock->inlineLog})
        if (tail.present()) end = std::min<std::uint64_t>(end, tail.address * superblock->blockSize);
    end -= end % 4096;
    auto unused = [&image](std::uint64_t at) {
        return std::all_of(image.begin() + static_cast<std::ptrdiff_t>(at - 4096),
                           image.begin() + static_cast<std::ptrdiff_t>(at), [](std::uint8_t b) { return b == 0; });
    };
    while (end > jfs::kSecondarySuperblockAt + 4096 && unused(end)) end -= 4096;
    image.resize(end);
    for (std::uint64_t at : {jfs::kPrimarySuperblockAt, jfs::kSecondarySuperblockAt})
        platform::StoreLe<std::uint64_t>(image.data() + at + kAggregateSizeAt, end / 512);
    return image;
}

std::vector<std::string> Arguments(const fuzzing::Operation& op) {
    std::vector<std::string> arguments{"salvonix", diskPath};
    const std::uint32_t directory = smallDirectories.empty() ? 2 : smallDirectories[op.pick % smallDirectories.size()];
    switch (static_cast<int>(op.kind) % 3) {
    case 0:
        arguments.push_back("/D=" + std::to_string(1 + op.length % 2));
        arguments.push_back("/I=" + std::to_string(directory));
        break;
    case 1:
        arguments.push_back("/G=" + (smallFiles.empty() ? std::string("/") : smallFiles[op.pick % smallFiles.size()]));
        arguments.push_back("/O=" + fuzzing::FreshOutputFolder());
        break;
    default:
        arguments.push_back("/U=" + std::to_string(directory));
        arguments.push_back("/O=" + fuzzing::FreshOutputFolder());
        break;
    }
    if (op.flags & 1) arguments.push_back("/2");
    return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
    volume = new fuzzing::PatchedVolume(CutAfterTheData(fuzzing::LoadImage(NALO_FUZZ_JFS_SMALL_IMAGE)));
    fuzzing::FindJfsWindows(*volume);
    catalogue = new fuzzing::Catalogue;
    VolumeContext* context = volume->fresh();
    if (jfs::Open(context, {false, false}) == 0) {
        jfs::BindEntries(*context->binding);
        fuzzing::CatalogueTree(*context->binding, context, 2, 0, *catalogue);
        jfs::Close(context);
    }
    for (std::size_t i = 0; i < catalogue->paths.size(); ++i)
        if (catalogue->sizes[i] <= 65536) smallFiles.push_back(catalogue->paths[i]);
    for (std::size_t i = 1; i < catalogue->directories.size(); ++i)
        if (catalogue->weights[i] <= kMostWeight) smallDirectories.push_back(catalogue->directories[i]);
    const std::vector<std::uint8_t>& image = volume->image();
    disk = memfd_create("fuzz-volume", MFD_CLOEXEC);
    if (disk < 0 || write(disk, image.data(), image.size()) != static_cast<ssize_t>(image.size())) return 1;
    diskPath = "/proc/self/fd/" + std::to_string(disk);
    void* mapped = mmap(nullptr, image.size(), PROT_READ | PROT_WRITE, MAP_SHARED, disk, 0);
    if (mapped == MAP_FAILED) return 1;
    diskBytes = static_cast<std::uint8_t*>(mapped);
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Operation op = fuzzing::TakeOperation(data, size);
    volume->apply(data, size);
    volume->forEachChanged([](std::uint64_t at, std::uint8_t value) { diskBytes[at] = value; });
    std::vector<std::string> arguments = Arguments(op);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    std::FILE* answers = std::fopen("/dev/null", "r");
    rescue::RunRescue(static_cast<int>(argv.size()), argv.data(), answers);
    std::fclose(answers);
    return 0;
}
