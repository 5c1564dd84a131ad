// The NTFS reader on a real volume whose boot sector, MFT records (attribute lists and
// run lists among them, removed files' records too) and INDX blocks the fuzzer patches.
#include <cstdint>
#include <cstring>
#include <vector>

#include "deleted_records.h"
#include "diagnostics.h"
#include "ntfs/directory.h"
#include "ntfs/file_data.h"
#include "ntfs/streams.h"
#include "ntfs_windows.h"
#include "ntfs_reader.h"

namespace {

fuzzing::PatchedVolume* volume = nullptr;
// One file takes every copy. It is rewound before each ReadAll, so a copy starts at the front
// instead of after the previous one.
int output = -1;
constexpr std::uint32_t kFirstRemovedRecord = 420;  // /doomed on ntfs-4096.img

// Each named stream of a record (/ea/streams.txt has one), listed and read whole.
void ReadStreams(VolumeContext* context, std::uint32_t record) {
    // The count goes in as the room in the array and comes back as the number of streams listed.
    StreamEntry streams[4];
    std::uint32_t count = 4;
    if (ntfs::QueryStreams(context, record, streams, &count) != 0) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t buffer[4096];
        // Set anew for each stream, since the read takes the length by pointer and may change it.
        std::uint32_t length = sizeof buffer;
        ntfs::Read(context, record, 0, buffer, &length, streams[i].ordinal);
        std::uint64_t clusters = 0;
        fuzzing::Rewind(output);
        ntfs::ReadAll(context, 0, static_cast<std::uint32_t>(output), record, &clusters, false, streams[i].ordinal);
    }
}

// The budget is shared by reference across the whole recursion, so it limits the entries of the
// tree and not of one directory. It can drop below zero: if it reaches 0 six levels down, each of
// the six enclosing loops still takes one off after its `continue`, leaving -6. Hence the tests
// are `> 0`.
void WalkTree(VolumeContext* context, std::uint32_t directory, int depth, int& budget) {
    std::vector<FileEntry> entries(16);
    for (std::uint32_t start = 0; budget > 0 && start < 256; start += 16) {
        std::uint32_t count = 16;
        ntfs::ReadDir(context, entries.data(), directory, &count, start);
        for (std::uint32_t i = 0; i < count && budget > 0; ++i, --budget) {
            const FileEntry& e = entries[i];
            // The depth limit ends a walk whose patched index leads back to a parent. A directory
            // met at depth 6 is not entered but falls through and is read like a file.
            if ((e.attributes & FILE_ATTR_DIRECTORY) && depth < 6) {
                WalkTree(context, e.inode, depth + 1, budget);
                continue;
            }
            std::uint8_t buffer[8192];
            std::uint32_t length = sizeof buffer;
            // Offset 70000 lies beyond the first 64 KiB and 368 bytes into a sector (136 * 512 =
            // 69632), so this read starts unaligned, while the copy below starts at the beginning.
            ntfs::Read(context, e.inode, 70000, buffer, &length);
            std::uint64_t clusters = 0;
            fuzzing::Rewind(output);
            ntfs::ReadAll(context, 0, static_cast<std::uint32_t>(output), e.inode, &clusters);
            ReadStreams(context, e.inode);
        }
        if (count < 16) return;
    }
}

// The deleted-file scan from the first removed records of the volume on, and a copy and
// the folder of each record it reports.
void ScanDeleted(VolumeContext* context) {
    std::vector<FileEntry> found(16);
    std::uint32_t count = 16;
    ntfs::FindDeleted(context, found.data(), kFirstRemovedRecord, &count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t buffer[4096];
        std::uint32_t length = sizeof buffer;
        ntfs::Read(context, found[i].inode, 0, buffer, &length);
        std::uint64_t clusters = 0;
        fuzzing::Rewind(output);
        ntfs::ReadAll(context, 0, static_cast<std::uint32_t>(output), found[i].inode, &clusters);
        char folder[256];
        ntfs::QueryFolder(context, found[i].inode, folder, sizeof folder);
        ReadStreams(context, found[i].inode);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
    volume = new fuzzing::PatchedVolume(fuzzing::LoadImage(NALO_FUZZ_NTFS_IMAGE));
    fuzzing::FindNtfsWindows(*volume);
    output = fuzzing::BoundedOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The patches go in before the context is made and opened, so that Open already reads the
    // patched boot sector and records.
    volume->apply(data, size);
    VolumeContext* context = volume->fresh();
    if (ntfs::Open(context) == 0) {
        int budget = 48;
        WalkTree(context, 2, 0, budget);
        ScanDeleted(context);
        std::vector<FileEntry> found(16);
        std::uint32_t start = 0;
        for (int batch = 0; batch < 4; ++batch) {
            std::uint32_t count = 16;
            ntfs::Find(context, found.data(), start, &count);
            if (count < 16) break;
            // The next batch resumes just after the last record reported: if that was 37, at 38.
            start = found[count - 1].inode + 1;
        }
    }
    // Runs after a failed Open too, as the context exists either way.
    ntfs::Close(context);
    return 0;
}
