/*
 * Opens one volume at a time through the library and owns the context it works on. open() closes
 * the previous volume, clears the context, fills in the partition, picks the name and calls
 * JFSOpen. called_ and open_ separately record that the call was made and that it succeeded.
 */
#include "opened_volume.h"

#include <cstring>

#include "disk_partitions.h"
#include "disks.h"
#include "partition_name.h"

namespace nalo {

std::string PhysicalPartitionName(const PartitionEntry& partition) {
    const std::vector<std::string> disks = platform::PhysicalDiskPaths();
    // Disk numbers count from 1, so disk 2 is disks[1]; 0 or a number past the list gets the
    // fallback name.
    if (partition.diskNumber >= 1 && partition.diskNumber <= disks.size()) {
        std::string name = partitions::NameOfPartitionAt(disks[partition.diskNumber - 1], partition.partitionStart);
        if (!name.empty()) return name;
    }
    return PartitionFallbackName(partition);
}

OpenedVolume::OpenedVolume() : context_(std::make_unique<VolumeContext>()) {
    std::memset(context_.get(), 0, sizeof(VolumeContext));
}

OpenedVolume::~OpenedVolume() { close(); }

// The library wants its close after every open, the failed ones too.
void OpenedVolume::close() {
    if (called_) JFSClose(context_.get());
    called_ = false;
    open_ = false;
}

std::uint32_t OpenedVolume::open(const VolumeChoice& choice) {
    close();
    std::memset(context_.get(), 0, sizeof(VolumeContext));
    if (choice.partition && choice.partition->diskNumber == 0) {
        context_->partition = *choice.partition;  // a partition of the whole disk the path names
        name_ = choice.path;
    } else if (choice.partition) {
        context_->partition = *choice.partition;
        name_ = PhysicalPartitionName(*choice.partition);
    } else {
        name_ = choice.path;
    }
    // Copied before JFSOpen gets the context, so partition() gives what was chosen.
    partition_ = context_->partition;
    const std::uint32_t code = JFSOpen(name_.c_str(), context_.get());
    called_ = true;
    open_ = code == 0;
    return code;
}

}  // namespace nalo
