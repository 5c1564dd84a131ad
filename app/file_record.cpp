/*
 * Turns raw directory entries into records, and single numbers into short texts and icon choices.
 * The functions share no state. RecordOfEntry sets only what the entry itself holds; other fields,
 * such as type and flagsText, keep the defaults of FileRecord.
 */
#include "file_record.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace nalo {

std::string FlagsText(std::uint32_t attributes) {
    std::string text = "----";
    // Each flag has a fixed place, so read-only and hidden together give "R-H-".
    if (attributes & FILE_ATTR_READONLY) text[0] = 'R';
    if (attributes & FILE_ATTR_ARCHIVED) text[1] = 'A';
    if (attributes & FILE_ATTR_HIDDEN) text[2] = 'H';
    if (attributes & FILE_ATTR_SYSTEM) text[3] = 'S';
    return text;
}

std::string RecoverableText(std::uint32_t percent) { return std::to_string(percent > 100 ? 100 : percent) + " %"; }

std::string RecoveryName(std::uint64_t inode) {
    char name[24];
    // The number is cut to 32 bits and printed as signed: 5 gives "I0000005.RCN", 0xFFFFFFFF gives
    // "I-000001.RCN". The longest result has 16 characters and fits the buffer.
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

FileRecord RecordOfEntry(const FileEntry& entry) {
    FileRecord record;
    record.inode = entry.inode;
    // A name that fills its whole field has no terminating zero; strnlen then stops at the end of
    // the field.
    record.fileName.assign(entry.name, strnlen(entry.name, sizeof entry.name));
    record.size = entry.size;
    record.lastWrite = DateTimeFromPacked(entry.writeDate, entry.writeTime);
    record.lastAccess = DateTimeFromPacked(entry.accessDate, entry.accessTime);
    record.creation = DateTimeFromPacked(entry.creationDate, entry.creationTime);
    record.birth = DateTimeFromPacked(entry.birthDate, entry.birthTime);
    record.attributes = entry.attributes;
    record.eaSize = entry.eaSize;
    record.icon = record.isDirectory() ? IconIndex::Directory : IconIndex::File;
    return record;
}

}  // namespace nalo
