#include "deleted_scan.h"

#include <algorithm>
#include <cstring>

#include "ea_list.h"
#include "fs_query.h"
#include "record_texts.h"

namespace nalo {

namespace {

constexpr std::uint32_t kFirstBlock = 4096;
constexpr std::size_t kTypeBufferSize = 100;
constexpr std::uint32_t kFirstInode = 2;

struct DataStart {
    bool readable = false;
    std::uint32_t refused = 0;  // the reader's code for data it will not read at all
    std::string type;
    IconIndex icon = IconIndex::None;
};

DataStart ReadDataStart(VolumeContext* volume, const FileEntry& entry, std::vector<std::uint8_t>& data) {
    DataStart start;
    data.assign(kFirstBlock, 0);
    std::uint32_t length = kFirstBlock;
    std::uint32_t code = JFSRead(volume, entry.inode, 0, 0, data.data(), &length);
    if (code == JTE_SIZE_IMPOSSIBLE) start.refused = code;
    if (code != 0 || length == 0) return start;
    start.readable = true;
    char type[kTypeBufferSize] = {};
    std::uint32_t typeCode = JFSType(data.data(), type, kTypeBufferSize);
    start.type.assign(type, strnlen(type, sizeof type));
    start.icon = IconForTypeCode(typeCode);
    return start;
}

NameTypeIcon ReadAttributes(VolumeContext* volume, const FileEntry& entry, std::vector<std::uint8_t>& list) {
    if (entry.eaSize == 0) return {};
    // The reader copies the file's list of eaSize bytes; only those are looked at, so
    // what an earlier file left in the buffer behind them is never read.
    list.resize(kEaBufferSize);
    std::size_t stored = std::min<std::size_t>(entry.eaSize, list.size());
    if (JFSReadEA(volume, entry.inode, 0, list.data()) != 0) return {};
    return ReadNameTypeIcon(platform::ByteView(list.data(), stored), entry.eaSize);
}

}  // namespace

ScannedEntry ScanEntry(VolumeContext* volume, FileEntry& entry, ScanBuffers& buffers) {
    NameTypeIcon fromEa = ReadAttributes(volume, entry, buffers.attributes);
    // A folder's data are its children, which the list finds when it is saved.
    const bool isFolder = (entry.attributes & FILE_ATTR_DIRECTORY) != 0;
    bool noData = !isFolder;
    std::uint32_t refused = 0;
    IconIndex dataIcon = IconIndex::None;
    // A partly taken file reads no start (its reader refuses), yet has data to save.
    RecoverableShare share{};
    const bool shareKnown = JFSQueryRecoverable(volume, entry.inode, 0, &share) == 0;
    const bool partlyTaken = shareKnown && share.percent > 0 && share.percent < 100;
    if (entry.size != 0 && !isFolder) {
        DataStart start = ReadDataStart(volume, entry, buffers.firstBlock);
        noData = !start.readable && !partlyTaken;
        refused = start.refused;
        if (start.readable && fromEa.type.empty()) {
            fromEa.type = start.type;
            dataIcon = start.icon;
        }
    }
    // A name stored in the attributes comes first: the reader's name of a deleted file is
    // what its directory entry said, which on OS/2 volumes the long name stands above.
    if (!fromEa.name.empty() || entry.name[0] == '\0') {
        std::string name = !fromEa.name.empty() ? fromEa.name : RecoveryName(entry.inode);
        std::size_t length = std::min<std::size_t>(name.size(), 256);
        std::memcpy(entry.name, name.data(), length);
        entry.name[length] = '\0';
    }
    ScannedEntry scanned{RecordOfEntry(entry), dataIcon};
    FileRecord& record = scanned.record;
    JFSQueryInodeInfo(volume, entry.inode, 0, &record.info);
    char folder[1024];
    if (JFSQueryFolder(volume, entry.inode, 0, folder, sizeof folder) == 0) record.originalFolder = folder;
    record.noData = noData;
    record.recoverable = noData ? 0 : shareKnown && !isFolder ? share.percent : 100;
    record.dataCode = refused;
    record.type = std::move(fromEa.type);
    // The no-data picture replaces one of the attributes.
    if (noData) record.icon = IconIndex::NoData;
    else record.iconImage = std::move(fromEa.iconImage);
    FillRecordTexts(record);
    return scanned;
}

bool IsNtfsVolume(const std::string& drive, const PartitionEntry& partition) {
    std::string fileSystem(partition.fileSystemName, strnlen(partition.fileSystemName, sizeof partition.fileSystemName));
    return fileSystem == "NTFS" ||
           (fileSystem.empty() && platform::QueryFileSystem(drive, fileSystem) == 0 && fileSystem == "NTFS");
}

std::uint32_t DeletedScanMode(const std::string& drive, const PartitionEntry& partition, bool deep) {
    if (!deep) return 0;
    std::string fileSystem;
    // A partition names its file system, that of a whole disk's path too.
    if (partition.diskNumber != 0 || partition.fileSystemName[0] != '\0')
        fileSystem.assign(partition.fileSystemName, strnlen(partition.fileSystemName, sizeof partition.fileSystemName));
    else if (platform::QueryFileSystem(drive, fileSystem) != 0)
        return 0;
    return fileSystem == "JFS" ? kDeepScanMode : 0;
}

std::uint32_t ScanDeletedFiles(VolumeContext* volume, std::uint32_t all, const ScanBatchSink& sink,
                               bool withFolders) {
    std::uint32_t start = kFirstInode;
    std::vector<FileEntry> batch(kScanBatchSize);
    ScanBuffers buffers;
    for (;;) {
        std::uint32_t count = kScanBatchSize;
        std::uint32_t code = JFSFind(volume, batch.data(), start, 0, &count, all);
        if (code != 0 && code != JTE_CANCELLED) return code;
        count = std::min(count, kScanBatchSize);
        if (count == 0) return code;
        std::vector<ScannedEntry> found;
        found.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            if (withFolders || (batch[i].attributes & FILE_ATTR_DIRECTORY) == 0)
                found.push_back(ScanEntry(volume, batch[i], buffers));
        if (!sink(found, start)) return JTE_CANCELLED;
        if (count < kScanBatchSize || code == JTE_CANCELLED) return code;
        // A reader that does not move forward would keep the scan going round.
        if (batch[count - 1].inode < start || batch[count - 1].inode == UINT32_MAX) return 0;
        start = batch[count - 1].inode + 1;
    }
}

}  // namespace nalo
