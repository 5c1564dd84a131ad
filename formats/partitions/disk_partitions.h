// The partitions of a whole-disk image or device, numbered as the kernel and lsblk
// number them (1 to 4 the entries of the first table by slot, logical partitions from 5
// in chain order, GPT entries by entry number), and the choice of one of them by number
// so that any program can open "partition N" of the path it was given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "partition_walk.h"
#include "probe.h"
#include "volume_records.h"

namespace partitions {

struct NumberedPartition {
    std::uint32_t number = 0;  // as lsblk shows it: sdb<number>
    std::uint32_t index = 0;   // the walk's index, as JFSScan numbers the partition
    bool gpt = false;
    std::uint8_t type = 0;     // MBR type; 0 on a GPT disk
    std::uint64_t start = 0;   // first sector, 512-byte units
    std::uint64_t sectors = 0;
    FileSystem fileSystem = FileSystem::None;
    std::string label;         // of its JFS or NTFS volume, "" when it has none
};

// Every partition the tables name (extended links excepted), with the file system its
// first sectors show. A table the walk cannot finish gives what came before it.
std::vector<NumberedPartition> NumberPartitions(const SectorReader& read, std::uint64_t diskSectors);

struct DiskLayout {
    bool wholeDisk = false;  // a partition table and no JFS or NTFS volume of its own
    std::vector<NumberedPartition> partitions;
};

// Reads the layout of the disk image or block device at `path` (read-only), with the
// labels of its JFS and NTFS volumes: 0, or the platform code of opening or reading it.
std::uint32_t ReadDiskLayout(const std::string& path, DiskLayout& layout);

// "JFS", "NTFS", or "" for another file system or none known.
const char* FileSystemName(FileSystem fileSystem);

// The device node of partition `number` of the whole-disk device `path` as the kernel
// names it (/dev/sdb + 1, /dev/loop0 + p1); "" for an image file.
std::string PartitionDeviceName(const std::string& path, std::uint32_t number);

struct PartitionChoice {
    std::uint32_t code = 0;  // 0, or a platform code (2 no such file, 87 no such partition, 26 not JFS/NTFS)
    std::string error;       // what to tell the user when code is not 0
    PartitionEntry entry{};  // for VolumeContext.partition: JFSOpen(path) then opens that partition
};

// Partition `number` of the whole disk at `path`, ready to be opened.
PartitionChoice ChoosePartition(const std::string& path, std::uint32_t number);

// The partition of `layout` that begins at `start`, or nullptr.
const NumberedPartition* PartitionAt(const DiskLayout& layout, std::uint64_t start);

// "/dev/sdb1 (JFS, 32 MiB, "label")", or for an image file "disk.img 1 (...)": what a
// user needs to tell the partitions of the machine apart.
std::string PartitionSummary(const std::string& diskPath, const NumberedPartition& partition);
// The same of any volume: "NAME (NTFS, 24 MiB, "label")", "other" for a file system
// without a name, the label left out when there is none. `sectors` of 512 bytes.
std::string VolumeSummary(const std::string& name, const std::string& fileSystem, std::uint64_t sectors,
                          const std::string& label);

// The name of the partition that begins at `start` of the whole disk at `diskPath`:
// its device node, or for an image file "disk.img partition N"; "" when none begins there.
std::string NameOfPartitionAt(const std::string& diskPath, std::uint64_t start);

// The partitions of a whole disk as lines that say which option opens each, e.g.
// "  --partition 1   JFS    32 MiB  /dev/loop0p1".
std::string DescribeDiskLayout(const std::string& path, const DiskLayout& layout);

}  // namespace partitions
