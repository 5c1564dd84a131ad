/*
 * Turns the partition tables of a disk image or block device into a numbered list with file
 * systems and labels, and picks or describes entries of that list. ReadDiskLayout opens the path,
 * wraps the descriptor in a sector reader and passes it to NumberPartitions, whose visitor fills
 * the list during one walk. ChoosePartition and NameOfPartitionAt read the layout afresh on each
 * call and keep no state. The summary functions format what was already read, apart from a stat
 * that decides whether a device node can be named.
 */
#include "disk_partitions.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "device_file.h"
#include "fs_query.h"
#include "result_codes.h"

namespace partitions {
namespace {

// The kernel's reading of a table: an empty entry ends nothing, the next slot may hold one.
constexpr MbrRules kKernelRules{IsExtendedType, false};
constexpr std::uint32_t kFirstLogicalNumber = 5;

// The logical counter is not reset, so each walk needs a new object; the reader and the list are
// held by reference and must outlive it.
class Numbering : public WalkVisitor {
public:
    Numbering(const SectorReader& read, std::vector<NumberedPartition>& out) : read_(read), out_(out) {}

    bool partition(const Partition& p) override {
        NumberedPartition numbered;
        numbered.number = NumberOf(p);
        numbered.index = p.index;
        numbered.gpt = p.gpt;
        numbered.type = p.type;
        numbered.start = p.start;
        numbered.sectors = p.sectors;
        std::uint8_t boot[kSectorSize];
        // A partition whose first sector cannot be read is still listed, with its file system left
        // at None.
        if (read_(p.start, boot) == 0) numbered.fileSystem = FileSystemOf(boot, p.start, read_);
        out_.push_back(numbered);
        return false;
    }

private:
    std::uint32_t NumberOf(const Partition& p) {
        if (p.gpt) return p.index;
        // A table sector of 0 means the first table, where the number follows the slot even past
        // empty ones: slot 2 gives 3 with slots 0 and 1 unused.
        if (p.tableSector == 0) return static_cast<std::uint32_t>(p.slot) + 1;
        return nextLogical_++;
    }

    const SectorReader& read_;
    std::vector<NumberedPartition>& out_;
    std::uint32_t nextLogical_ = kFirstLogicalNumber;
};

bool HasTableSignature(const std::uint8_t* sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

bool IsBlockDevice(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISBLK(status.st_mode);
}

std::string SizeText(std::uint64_t sectors) {
    // The count becomes a double before the multiplication, so a huge one cannot wrap. 65536
    // sectors give "32 MiB"; 2097152 make exactly 1024 MiB and so "1.0 GiB".
    const double mib = static_cast<double>(sectors) * kSectorSize / (1024.0 * 1024.0);
    char text[32];
    if (mib >= 1024.0) std::snprintf(text, sizeof text, "%.1f GiB", mib / 1024.0);
    else std::snprintf(text, sizeof text, "%.0f MiB", mib);
    return text;
}

}  // namespace

std::vector<NumberedPartition> NumberPartitions(const SectorReader& read, std::uint64_t diskSectors) {
    std::vector<NumberedPartition> found;
    Numbering numbering(read, found);
    WalkPartitions(read, diskSectors, kKernelRules, numbering);
    return found;
}

std::uint32_t ReadDiskLayout(const std::string& path, DiskLayout& layout) {
    layout = DiskLayout{};
    int fd = -1;
    if (std::uint32_t code = platform::OpenReadOnly(path, fd)) return code;
    std::uint64_t bytes = 0;
    std::uint32_t code = platform::QueryDeviceSize(fd, bytes);
    SectorReader read = [fd](std::uint64_t sector, std::uint8_t* into) -> std::uint32_t {
        // Keeps the byte offset from wrapping: the largest sector let through, 2^55 - 1, lands at
        // 2^64 - 512.
        if (sector > UINT64_MAX / kSectorSize) return ERROR_INVALID_PARAMETER;
        platform::ReadResult result = platform::ReadAt(fd, sector * kSectorSize, into, kSectorSize);
        if (result.code != 0) return result.code;
        return result.endOfFile ? ERROR_INVALID_PARAMETER : 0;
    };
    std::uint8_t first[kSectorSize];
    if (code == 0) code = read(0, first);
    // A file system's boot sector can end in the same two bytes, so the signature counts as a
    // table only when sector 0 shows no volume.
    if (code == 0 && HasTableSignature(first) && FileSystemOf(first, 0, read) == FileSystem::None) {
        layout.partitions = NumberPartitions(read, bytes / kSectorSize);
        // A signature with no partition behind it makes no whole disk; the code stays 0, so
        // callers must test wholeDisk as well.
        layout.wholeDisk = !layout.partitions.empty();
        for (NumberedPartition& p : layout.partitions)
            if (p.fileSystem != FileSystem::None && p.start <= UINT64_MAX / kSectorSize &&
                p.sectors <= UINT64_MAX / kSectorSize)
                p.label = platform::QueryVolumeLabel(fd, p.start * kSectorSize, p.sectors * kSectorSize);
    }
    // Every path after a successful open comes through here, a failed size query included. The
    // reader captured this descriptor, so it must not be called after this.
    platform::CloseFile(fd);
    return code;
}

const char* FileSystemName(FileSystem fileSystem) {
    switch (fileSystem) {
    case FileSystem::Jfs: return "JFS";
    case FileSystem::Ntfs: return "NTFS";
    case FileSystem::None: break;
    }
    return "";
}

std::string PartitionDeviceName(const std::string& path, std::uint32_t number) {
    if (!IsBlockDevice(path) || path.empty()) return "";
    const bool endsInDigit = std::isdigit(static_cast<unsigned char>(path.back())) != 0;
    return path + (endsInDigit ? "p" : "") + std::to_string(number);
}

PartitionChoice ChoosePartition(const std::string& path, std::uint32_t number) {
    PartitionChoice choice;
    DiskLayout layout;
    if ((choice.code = ReadDiskLayout(path, layout)) != 0) {
        choice.error = "cannot read " + path;
        return choice;
    }
    if (!layout.wholeDisk) {
        choice.code = ERROR_INVALID_PARAMETER;
        choice.error = path + " holds no partition table; open it without --partition";
        return choice;
    }
    for (const NumberedPartition& p : layout.partitions) {
        if (p.number != number) continue;
        const char* name = FileSystemName(p.fileSystem);
        if (*name == '\0') {
            choice.code = ERROR_NOT_DOS_DISK;
            choice.error = "partition " + std::to_string(number) + " of " + path + " holds neither JFS nor NTFS";
            return choice;
        }
        choice.entry.partitionIndex = p.index;
        choice.entry.partitionStart = p.start;
        // The terminator is not copied, so the end of the name rests on the entry having been
        // value-initialised.
        std::memcpy(choice.entry.fileSystemName, name, std::strlen(name));
        return choice;
    }
    choice.code = ERROR_INVALID_PARAMETER;
    choice.error = path + " has no partition " + std::to_string(number) + "; it has:\n" + DescribeDiskLayout(path, layout);
    // There is a newline to remove because wholeDisk implies at least one partition and each
    // described line ends in one.
    choice.error.pop_back();  // the caller ends the message
    return choice;
}

// The pointer leads into `layout` and is good only while that list lives unchanged; of two
// partitions with the same start the first is returned.
const NumberedPartition* PartitionAt(const DiskLayout& layout, std::uint64_t start) {
    for (const NumberedPartition& p : layout.partitions)
        if (p.start == start) return &p;
    return nullptr;
}

std::string VolumeSummary(const std::string& name, const std::string& fileSystem, std::uint64_t sectors,
                          const std::string& label) {
    std::string details = (fileSystem.empty() ? std::string("other") : fileSystem) + ", " + SizeText(sectors);
    if (!label.empty()) details += ", \"" + label + "\"";
    return name + " (" + details + ")";
}

std::string PartitionSummary(const std::string& diskPath, const NumberedPartition& partition) {
    std::string device = PartitionDeviceName(diskPath, partition.number);
    if (device.empty()) device = diskPath + " partition " + std::to_string(partition.number);
    return VolumeSummary(device, FileSystemName(partition.fileSystem), partition.sectors, partition.label);
}

std::string NameOfPartitionAt(const std::string& diskPath, std::uint64_t start) {
    DiskLayout layout;
    if (ReadDiskLayout(diskPath, layout) != 0) return "";
    const NumberedPartition* p = PartitionAt(layout, start);
    if (p == nullptr) return "";
    std::string device = PartitionDeviceName(diskPath, p->number);
    return device.empty() ? diskPath + " partition " + std::to_string(p->number) : device;
}

std::string DescribeDiskLayout(const std::string& path, const DiskLayout& layout) {
    std::string lines;
    for (const NumberedPartition& p : layout.partitions) {
        const char* name = FileSystemName(p.fileSystem);
        char line[160];
        std::snprintf(line, sizeof line, "  --partition %-3u %-5s %10s", p.number, *name ? name : "other",
                      SizeText(p.sectors).c_str());
        const std::string device = PartitionDeviceName(path, p.number);
        // The device name and label are joined outside the fixed buffer, so their length cannot
        // cut the line short.
        lines += line + (device.empty() ? "" : "  " + device) + (p.label.empty() ? "" : "  \"" + p.label + "\"") + "\n";
    }
    return lines;
}

}  // namespace partitions
