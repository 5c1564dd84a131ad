// What the fast reader targets share: an input is one operation on the volume (its first
// bytes) and the patches of the metadata (the rest), so each run opens the patched volume
// and does one small thing instead of walking the whole tree.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "volume_records.h"

namespace fuzzing {

enum class OperationKind : std::uint8_t { Open, ListDirectory, ReadRange, FindBatch, ReadEa, CopyOut, QueryFolder, Count };

// kind, pick (which directory or file; with its top bit, a raw inode number), position
// (entries to skip, byte offset, first inode of a scan), length.
struct Operation {
    OperationKind kind = OperationKind::Open;
    std::uint32_t pick = 0;
    std::uint32_t position = 0;
    std::uint16_t length = 0;
    std::uint8_t flags = 0;
};
constexpr std::size_t kOperationBytes = 12;

inline std::uint32_t Word(const std::uint8_t* at) {
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Takes the operation off the front of the input; a short input is a plain open.
inline Operation TakeOperation(const std::uint8_t*& data, std::size_t& size) {
    Operation op;
    if (size < kOperationBytes) return op;
    op.kind = static_cast<OperationKind>(data[0] % static_cast<std::uint8_t>(OperationKind::Count));
    op.pick = Word(data + 1);
    op.position = Word(data + 5);
    op.length = static_cast<std::uint16_t>(data[9] | data[10] << 8);
    op.flags = data[11];
    data += kOperationBytes;
    size -= kOperationBytes;
    return op;
}

// The directories and files of the pristine volume, found once by walking it.
struct Catalogue {
    std::vector<std::uint32_t> directories;
    std::vector<std::uint32_t> files;
    std::vector<std::uint32_t> sizes;  // of the files, to aim reads at their ends too
    std::vector<std::string> paths;    // of the files, from the root
    std::vector<std::uint64_t> weights;  // of the directories: entries and file blocks below them

    // An inode of `list`, or with the pick's top bit a raw number (damage may make any
    // inode reachable).
    static std::uint32_t Pick(const std::vector<std::uint32_t>& list, std::uint32_t pick) {
        if ((pick & 0x80000000u) || list.empty()) return pick & 0xFFFF;
        return list[pick % list.size()];
    }
};

// Walks the tree below `directory`; gives its weight: the entries below it and the 4 KiB
// blocks of its files.
inline std::uint64_t CatalogueTree(ReaderBinding& binding, VolumeContext* context, std::uint32_t directory, int depth,
                                   Catalogue& catalogue, const std::string& path = "") {
    const std::size_t index = catalogue.directories.size();
    catalogue.directories.push_back(directory);
    catalogue.weights.push_back(0);
    std::uint64_t weight = 0;
    std::vector<FileEntry> entries(16);
    std::uint32_t count = 16;
    for (std::uint32_t skip = 0; skip < 4096 && count == 16; skip += 16) {
        count = 16;
        if (binding.readDir(context, entries.data(), directory, 0, &count, skip, 1) != 0 && count == 0) break;
        for (std::uint32_t i = 0; i < count; ++i) {
            const FileEntry& e = entries[i];
            if (e.inode == directory || (e.name[0] == '.' && (e.name[1] == 0 || e.name[1] == '.'))) continue;
            ++weight;
            if (e.attributes & FILE_ATTR_DIRECTORY) {
                if (depth < 12) weight += CatalogueTree(binding, context, e.inode, depth + 1, catalogue, path + "/" + e.name);
            } else {
                catalogue.files.push_back(e.inode);
                catalogue.sizes.push_back(static_cast<std::uint32_t>(e.size));
                catalogue.paths.push_back(path + "/" + e.name);
                weight += e.size / 4096;
            }
        }
    }
    catalogue.weights[index] = weight;
    return weight;
}

// What a target asks of the operations: the root directory, the first inode a scan may
// start from (a JFS scan from the first inodes runs the whole names pass, a target of
// its own), and whether folder queries run.
struct OperationRules {
    std::uint32_t root = 2;
    std::uint32_t firstScanStart = 0;
    bool folderQueries = true;
};

// One operation through the reader's entry points, on an opened volume.
inline void RunOperation(ReaderBinding& binding, VolumeContext* context, const Operation& op,
                         const Catalogue& catalogue, const OperationRules& rules, int output) {
    const std::uint32_t root = rules.root;
    switch (op.kind) {
    case OperationKind::Open:
    case OperationKind::Count: break;
    case OperationKind::ListDirectory: {
        std::vector<FileEntry> entries(16);
        std::uint32_t count = 1 + op.length % 16;
        std::uint32_t directory = op.flags & 0x80 ? root : Catalogue::Pick(catalogue.directories, op.pick);
        binding.readDir(context, entries.data(), directory, 0, &count, op.position % 512, op.flags & 1);
        break;
    }
    case OperationKind::ReadRange: {
        static std::vector<std::uint8_t> buffer(65536);
        std::uint32_t file = Catalogue::Pick(catalogue.files, op.pick);
        std::uint64_t offset = op.position;
        // Aim most reads at a file's own bytes: near its start, or near its end.
        if (!(op.pick & 0x80000000u) && !catalogue.files.empty() && !(op.flags & 0x80)) {
            std::uint32_t size = catalogue.sizes[op.pick % catalogue.sizes.size()];
            offset = op.flags & 1 ? op.position % (size + 1) : (size - std::min(size, op.position % 65536));
        }
        std::uint32_t length = op.length;
        binding.read(context, file, 0, offset, buffer.data(), &length);
        break;
    }
    case OperationKind::FindBatch: {
        std::vector<FileEntry> entries(16);
        std::uint32_t count = 1 + op.length % 16;
        binding.find(context, entries.data(), rules.firstScanStart + op.position % 8192, 0, &count, op.flags & 1);
        break;
    }
    case OperationKind::ReadEa: {
        static std::vector<std::uint8_t> buffer(16 * 4096 + 4096);
        const auto& list = op.flags & 1 ? catalogue.directories : catalogue.files;
        binding.readEA(context, Catalogue::Pick(list, op.pick), 0, buffer.data());
        break;
    }
    case OperationKind::CopyOut: {
        std::uint64_t written = 0;
        Rewind(output);
        // With the flag's second bit, the partial copy: zeros for blocks another file took.
        binding.readAll(context, 0, static_cast<std::uint32_t>(output), Catalogue::Pick(catalogue.files, op.pick),
                        op.flags & 2 ? JFSREADALL_PARTIAL : 0, &written);
        break;
    }
    case OperationKind::QueryFolder: {
        // The inode query rides along: what every other operation reads stays as it was.
        const auto& list = op.flags & 1 ? catalogue.directories : catalogue.files;
        const std::uint32_t inode = Catalogue::Pick(list, op.pick);
        if (binding.queryInodeInfo != nullptr) {
            InodeInfo info;
            binding.queryInodeInfo(context, inode, 0, &info);
        }
        if (binding.queryRecoverable != nullptr) {
            RecoverableShare share;
            binding.queryRecoverable(context, inode, 0, &share);
        }
        if (binding.queryFolder == nullptr || !rules.folderQueries) break;
        char folder[4096];
        binding.queryFolder(context, inode, 0, folder, 1 + op.length % sizeof folder);
        break;
    }
    }
}

// A fast reader target: the volume with its windows, what its pristine tree holds, and
// the reader's open (which binds the entry points too).
class OperationTarget {
public:
    using OpenFn = std::uint32_t (*)(VolumeContext* context);
    OperationTarget(const char* image, void (*findWindows)(PatchedVolume&), OpenFn open, OperationRules rules)
        : volume_(LoadImage(image)), open_(open), rules_(rules), output_(BoundedOutput()) {
        findWindows(volume_);
        VolumeContext* context = volume_.fresh();
        if (open_(context) == 0) CatalogueTree(*context->binding, context, rules_.root, 0, catalogue_);
        context->binding->close(context);
    }
    void run(const std::uint8_t* data, std::size_t size) {
        Operation op = TakeOperation(data, size);
        volume_.apply(data, size);
        VolumeContext* context = volume_.fresh();
        if (open_(context) == 0) RunOperation(*context->binding, context, op, catalogue_, rules_, output_);
        context->binding->close(context);
    }

private:
    PatchedVolume volume_;
    OpenFn open_;
    OperationRules rules_;
    Catalogue catalogue_;
    int output_;
};

}  // namespace fuzzing
