#include "file_record.h"

#include <cstdio>
#include <cstring>

namespace nalo {

RecordDateTime UnpackDateTime(std::uint16_t date, std::uint16_t time) {
    RecordDateTime value;
    value.day = static_cast<std::uint8_t>(date & 0x1F);
    value.month = static_cast<std::uint8_t>((date >> 5) & 0x0F);
    value.year = static_cast<std::uint16_t>((date >> 9) + 1980);
    value.hours = static_cast<std::uint8_t>(time >> 11);
    value.minutes = static_cast<std::uint8_t>((time >> 5) & 0x3F);
    value.seconds = static_cast<std::uint8_t>((time & 0x1F) * 2);
    return value;
}

std::string FlagsText(std::uint32_t attributes) {
    std::string text = "----";
    if (attributes & FILE_ATTR_READONLY) text[0] = 'R';
    if (attributes & FILE_ATTR_ARCHIVED) text[1] = 'A';
    if (attributes & FILE_ATTR_HIDDEN) text[2] = 'H';
    if (attributes & FILE_ATTR_SYSTEM) text[3] = 'S';
    return text;
}

std::string RecoveryName(std::uint64_t inode) {
    char name[24];
    std::snprintf(name, sizeof name, "I%07d.RCN", static_cast<std::int32_t>(static_cast<std::uint32_t>(inode)));
    return name;
}

IconIndex IconForTypeCode(std::uint32_t code) {
    switch (code) {
        case 1:
        case 2: return IconIndex::Archive;
        case 16: return IconIndex::Executable;
        case 0x10000: return IconIndex::Video;
        case 0x20000: return IconIndex::Audio;
        default: return IconIndex::None;
    }
}

FileRecord TreeRecord(const FileEntry& entry) {
    FileRecord record;
    record.inode = entry.inode;
    record.fileName.assign(entry.name, strnlen(entry.name, sizeof entry.name));
    record.size = entry.size;
    record.lastWrite = UnpackDateTime(entry.writeDate, entry.writeTime);
    record.lastAccess = UnpackDateTime(entry.accessDate, entry.accessTime);
    record.creation = UnpackDateTime(entry.creationDate, entry.creationTime);
    record.attributes = entry.attributes;
    record.eaSize = entry.eaSize;
    record.icon = record.isDirectory() ? IconIndex::Directory : IconIndex::File;
    return record;
}

}  // namespace nalo
