// The deleted-file list's record: one file found by a scan, or one entry of the
// recovery tree, with the texts its columns show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "list_date_time.h"
#include "volume_records.h"

namespace nalo {

// The root folder's inode: where the recovery tree and every walk of the whole tree start.
inline constexpr std::uint32_t kRootInode = 2;

// Pictures of the icon set, by their index in it.
enum class IconIndex : std::uint8_t {
    None = 255,
    Application = 0,
    File = 3,
    NoData = 4,
    Directory = 5,
    LocalDrive = 6,
    RemoteDrive = 7,
    Archive = 8,
    Video = 9,
    Executable = 10,
    Audio = 11,
    NotReadWhole = 12,  // a folder whose entries could not all be read
};

struct FileRecord {
    std::uint64_t inode = 0;
    // 0: the file's own data; n: its named stream n (JFSQueryStreams), listed right after
    // the file as "file:stream" with the file's dates.
    std::uint32_t stream = 0;
    std::string fileName;
    std::string type;
    std::string sizeText;
    bool noData = false;
    std::uint64_t size = 0;
    DateTime lastWrite;
    std::string lastWriteText;
    DateTime lastAccess;
    std::string lastAccessText;
    DateTime creation;  // what the list calls creation: JFS keeps its last status change here
    std::string creationText;
    DateTime birth;     // the volume's own creation stamp (a timeline's birth)
    std::string flagsText;
    std::uint32_t attributes = 0;
    std::uint32_t eaSize = 0;
    std::string originalFolder;  // where a deleted file was, "" when unknown
    // Of the file's data blocks, the share in percent still its own (JFSQueryRecoverable);
    // 0: nothing left to save, below 100: a save gives zeros where another file took blocks.
    std::uint32_t recoverable = 100;
    bool childrenLoaded = false;
    bool reading = false;  // its entries are being read
    // A folder whose listing lost entries: the code it ended with (0: read whole).
    std::uint32_t listingCode = 0;
    // A file whose data the reader refuses (a size its volume cannot hold): the code.
    std::uint32_t dataCode = 0;
    IconIndex icon = IconIndex::File;
    // The icon file image of the file's ".ICON" attribute when it decodes to a picture;
    // the list shows that picture in place of the set's icon.
    std::vector<std::uint8_t> iconImage;
    // What the volume keeps beyond the packed dates (JFSQueryInodeInfo); kept 0 when it
    // gave nothing. The list's columns show the packed dates; listings, the viewer and
    // saved files take these.
    InodeInfo info{};

    bool isDirectory() const { return (attributes & FILE_ATTR_DIRECTORY) != 0; }
    bool partlyTaken() const { return recoverable > 0 && recoverable < 100; }
};

// "90 %": the recoverable share as the list shows it.
std::string RecoverableText(std::uint32_t percent);

// "----" with R, A, H, S in positions 1 to 4 for read-only, archive, hidden, system.
std::string FlagsText(std::uint32_t attributes);

// The name of a file whose name is unknown: "I%07d.RCN" of the inode's low word.
std::string RecoveryName(std::uint64_t inode);

// The icon of a content type code of JFSType, or None.
IconIndex IconForTypeCode(std::uint32_t code);

enum class RecordTime { Access, Write, Change, Birth };
// A time of the record at full precision when the volume gave it, else the second of the
// packed date (JFS keeps its last status change in the list's creation date; a volume
// that keeps no change time gives 0 seconds).
InodeTime PreciseTime(const FileRecord& record, RecordTime which);
// "YYYY-MM-DDTHH:MM:SS", with ".NNNNNNNNN" when the nanoseconds are not 0; "" for a
// time before 1970's calendar could show or past year 9999.
std::string IsoTime(const InodeTime& time);
// The same text at the end of `out`.
void AppendIsoTime(std::string& out, const InodeTime& time);
// "rwxr-xr-x" of the low nine bits, with the set-id and sticky letters in place.
std::string RightsText(std::uint32_t mode);

// The record of a FileEntry's own fields: name, inode, size, dates, attributes and
// attribute size, the file or folder icon, no texts (the recovery tree shows them so).
FileRecord RecordOfEntry(const FileEntry& entry);

}  // namespace nalo
