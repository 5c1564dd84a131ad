// The JFS deep scan, fast: each input patches the folder-removal volume (its first 4 MiB,
// which hold the metadata, the released inode extents and the removed folders' tree
// pages; reads past them fail, as a short device's would), runs the deep scan's first
// batches, and reads, copies and asks the folder of a few of the inodes it listed.
// Windows: superblocks, aggregate inode table, inode map page, the block map's dmap, every
// inode extent and every tree page the pristine scan finds in that stretch.
#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "block_map.h"
#include "diagnostics.h"
#include "fuzz_support.h"
#include "jfs/deep_scan.h"
#include "jfs/file_data.h"
#include "jfs_reader.h"
#include "jfs_windows.h"
#include "reader_operations.h"
#include "volume_access.h"

namespace {

constexpr std::size_t kPrefix = 4 * 1024 * 1024;
constexpr std::uint32_t kDeepScan = 2;
fuzzing::PatchedVolume* volume = nullptr;
int output = -1;

std::vector<std::uint8_t> Prefix(std::vector<std::uint8_t> image) {
    image.resize(std::min(image.size(), kPrefix));
    return image;
}

// Tree pages in the stretch: a page whose self descriptor names its own block.
void AddTreePages(fuzzing::PatchedVolume& v) {
    const auto& image = v.image();
    for (std::uint64_t at = 0; at + 4096 <= image.size(); at += 4096) {
        platform::ByteView page(image.data() + at, 4096);
        if (jfs::Address40(page, 27, 28) == at / 4096 && (*page.u8(16) & 0x02) != 0) v.addWindow(at, 4096);
    }
}

void AddWindows(fuzzing::PatchedVolume& v) {
    fuzzing::FindJfsWindows(v);
    VolumeContext* context = v.fresh();
    if (jfs::Open(context, {false, false}) == 0) {
        std::vector<FileEntry> found(64);
        std::uint32_t count = 64;
        jfs::FindEntry(context, found.data(), 2, 0, &count, kDeepScan);
        std::uint64_t last = UINT64_MAX;
        for (std::uint32_t i = 0; i < count; ++i)
            if (auto at = jfs::FreedInodeAddress(context, found[i].inode); at && *at / 16384 != last) {
                last = *at / 16384;
                v.addWindow(last * 16384, 16384);
            }
        std::uint8_t mapInode[512];
        if (jfs::ReadAligned(context, jfs::kBlockMapInodeAt, 512, mapInode) == 0) {
            auto hit = jfs::SearchXtree(jfs::TreeRootOf(platform::ByteView(mapInode, 512)), jfs::DmapPage(0),
                                        [&](std::uint64_t block, std::uint8_t* page) {
                                            return jfs::ReadAligned(context, block * 4096, 4096, page);
                                        });
            if (hit.end == jfs::XtreeSearch::End::Found) v.addWindow((hit.hit.address + jfs::DmapPage(0) - hit.hit.offset) * 4096, 4096);
        }
    }
    jfs::Close(context);
    AddTreePages(v);
}

void UseFound(VolumeContext* context, const FileEntry& entry, const fuzzing::Operation& op) {
    std::vector<std::uint8_t> buffer(8192);
    std::uint32_t length = 1 + op.length % buffer.size();
    jfs::ReadEntry(context, entry.inode, 0, op.position % 20000, buffer.data(), &length);
    char folder[1024];
    jfs::QueryFolderEntry(context, entry.inode, 0, folder, 1 + op.pick % sizeof folder);
    if (op.flags % 4 == 0 && entry.size < (1u << 20)) {
        ftruncate(output, 0);
        lseek(output, 0, SEEK_SET);
        std::uint64_t blocks = 0;
        jfs::ReadAllEntry(context, 0, static_cast<std::uint32_t>(output), entry.inode, 0, &blocks);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
    output = memfd_create("deep-scan-copy", MFD_CLOEXEC);
    volume = new fuzzing::PatchedVolume(Prefix(fuzzing::LoadImage(NALO_FUZZ_JFS_FOLDERS_IMAGE)));
    AddWindows(*volume);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Operation op = fuzzing::TakeOperation(data, size);
    volume->apply(data, size);
    VolumeContext* context = volume->fresh();
    if (jfs::Open(context, {false, false}) == 0) {
        jfs::BindEntries(*context->binding);
        std::vector<FileEntry> found(16);
        std::uint32_t start = 2;
        for (int batch = 0; batch < 1 + op.flags % 3; ++batch) {
            std::uint32_t count = 16;
            if (jfs::FindEntry(context, found.data(), start, 0, &count, kDeepScan) != 0 || count == 0) break;
            UseFound(context, found[op.pick % count], op);
            start = found[count - 1].inode + 1;
        }
    }
    jfs::Close(context);
    return 0;
}
