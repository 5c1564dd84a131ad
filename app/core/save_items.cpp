#include "save_items.h"

#include "directory_records.h"
#include "file_record.h"

namespace nalo {

SaveItem ItemOfRecord(const FileRecord& record) {
    SaveItem item;
    item.inode = static_cast<std::uint32_t>(record.inode);
    item.stream = record.stream;
    item.name = record.fileName;
    item.size = record.size;
    item.directory = record.isDirectory();
    item.times = FileTimes::Of(PreciseTime(record, RecordTime::Access), PreciseTime(record, RecordTime::Write));
    item.originalFolder = record.originalFolder;
    item.recoverable = record.isDirectory() ? 100 : record.recoverable;
    item.link = IsSymbolicLink(record);
    return item;
}

SaveKind KindOf(const std::vector<SaveItem>& items) {
    if (items.size() != 1) return SaveKind::Several;
    return items.front().directory ? SaveKind::Tree : SaveKind::SingleFile;
}

}  // namespace nalo
