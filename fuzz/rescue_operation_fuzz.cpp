// The rescue program, fast: each input runs it once on the patched volume for one small
// task (list one directory one or two levels down, get one small file by path, restore
// one directory's tree). The whole-volume runs (tree print, undelete and directory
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
std::string diskPath;
std::vector<std::string> smallFiles;  // paths of the files a copy of takes little time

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
    const fuzzing::Catalogue& c = *catalogue;
    std::vector<std::string> arguments{"salvonix", diskPath};
    switch (static_cast<int>(op.kind) % 3) {
    case 0:
        arguments.push_back("/D=" + std::to_string(1 + op.length % 2));
        arguments.push_back("/I=" + std::to_string(fuzzing::Catalogue::Pick(c.directories, op.pick & 0x7FFFFFFF)));
        break;
    case 1:
        arguments.push_back("/G=" + (smallFiles.empty() ? std::string("/") : smallFiles[op.pick % smallFiles.size()]));
        arguments.push_back("/O=/tmp/nalo-fuzz");
        break;
    default:
        // Any directory but the root, whose restore copies the whole tree.
        arguments.push_back("/U=" + std::to_string(c.directories.size() < 2 ? 2 : c.directories[1 + op.pick % (c.directories.size() - 1)]));
        arguments.push_back("/O=/tmp/nalo-fuzz");
        break;
    }
    if (op.flags & 1) arguments.push_back("/2");
    return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
    volume = new fuzzing::PatchedVolume(CutAfterTheData(fuzzing::LoadImage(NALO_FUZZ_JFS_IMAGE)));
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
    const std::vector<std::uint8_t>& image = volume->image();
    disk = memfd_create("fuzz-volume", MFD_CLOEXEC);
    if (disk < 0 || write(disk, image.data(), image.size()) != static_cast<ssize_t>(image.size())) return 1;
    diskPath = "/proc/self/fd/" + std::to_string(disk);
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Operation op = fuzzing::TakeOperation(data, size);
    volume->apply(data, size);
    volume->forEachChanged([](std::uint64_t at, std::uint8_t value) { pwrite(disk, &value, 1, static_cast<off_t>(at)); });
    std::vector<std::string> arguments = Arguments(op);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    std::FILE* answers = std::fopen("/dev/null", "r");
    rescue::RunRescue(static_cast<int>(argv.size()), argv.data(), answers);
    std::fclose(answers);
    return 0;
}
