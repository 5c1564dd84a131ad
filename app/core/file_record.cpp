#include "file_record.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace nalo {

std::string FlagsText(std::uint32_t attributes) {
    std::string text = "----";
    if (attributes & FILE_ATTR_READONLY) text[0] = 'R';
    if (attributes & FILE_ATTR_ARCHIVED) text[1] = 'A';
    if (attributes & FILE_ATTR_HIDDEN) text[2] = 'H';
    if (attributes & FILE_ATTR_SYSTEM) text[3] = 'S';
    return text;
}

std::string RecoverableText(std::uint32_t percent) { return std::to_string(percent > 100 ? 100 : percent) + " %"; }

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

namespace {

InodeTime SecondOf(const DateTime& value) {
    bool valid = value.month >= 1 && value.month <= 12 && value.day >= 1 && value.day <= 31;
    return InodeTime{valid ? static_cast<std::int64_t>(TimeFromDateTime(value)) : 0, 0, 0};
}

}  // namespace

InodeTime PreciseTime(const FileRecord& record, RecordTime which) {
    const InodeInfo& info = record.info;
    const bool times = (info.kept & INODE_INFO_TIMES) != 0;
    switch (which) {
        case RecordTime::Access: return times ? info.access : SecondOf(record.lastAccess);
        case RecordTime::Write: return times ? info.modification : SecondOf(record.lastWrite);
        case RecordTime::Change: return times ? info.change : InodeTime{};
        case RecordTime::Birth:
            return (info.kept & INODE_INFO_CREATION) != 0 ? info.creation : SecondOf(record.birth);
    }
    return InodeTime{};
}

std::string IsoTime(const InodeTime& time) {
    constexpr std::int64_t kYear10000 = 253402300800;
    if (time.seconds < 0 || time.seconds >= kYear10000) return {};
    std::time_t seconds = static_cast<std::time_t>(time.seconds);
    std::tm parts{};
    if (gmtime_r(&seconds, &parts) == nullptr) return {};
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    std::string iso = text;
    if (time.nanoseconds != 0 && time.nanoseconds < 1000000000u) {
        std::snprintf(text, sizeof text, ".%09u", time.nanoseconds);
        iso += text;
    }
    return iso;
}

std::string RightsText(std::uint32_t mode) {
    std::string text = "---------";
    const char letters[] = "rwx";
    for (int bit = 0; bit < 9; ++bit)
        if (mode & (0400u >> bit)) text[static_cast<std::size_t>(bit)] = letters[bit % 3];
    auto special = [&text, mode](std::uint32_t flag, std::size_t at, char set, char unset) {
        if (mode & flag) text[at] = text[at] == 'x' ? set : unset;
    };
    special(04000u, 2, 's', 'S');
    special(02000u, 5, 's', 'S');
    special(01000u, 8, 't', 'T');
    return text;
}

FileRecord RecordOfEntry(const FileEntry& entry) {
    FileRecord record;
    record.inode = entry.inode;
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
