#include "list_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace nalo {

namespace {

bool ValidDateTime(const DateTime& value) {
    return value.month >= 1 && value.month <= 12 && value.day >= 1 && value.day <= 31 && value.hours < 24 &&
           value.minutes < 60 && value.seconds < 60;
}

std::string HexEscape(const char* prefix, unsigned byte, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "%s%0*X", prefix, digits, byte);
    return text;
}

// Length of the well-formed UTF-8 sequence at `at`, or 0 (overlong forms, surrogates
// and values above U+10FFFF are not well formed).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned lead = byte(at);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                          : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    unsigned second = length > 1 ? byte(at + 1) : 0;
    if (lead == 0xE0 && second < 0xA0) return 0;
    if (lead == 0xED && second >= 0xA0) return 0;
    if (lead == 0xF0 && second < 0x90) return 0;
    if (lead == 0xF4 && second >= 0x90) return 0;
    return length;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }
const char* TrueFalse(bool value) { return value ? "true" : "false"; }

bool HasPreciseTimes(const FileRecord& record) { return (record.info.kept & INODE_INFO_TIMES) != 0; }

// The three dates of the list, at full precision when the volume gave them.
struct ListDates {
    std::string write, access, creation;
};

ListDates DatesOf(const FileRecord& r, CreationDate creation) {
    if (!HasPreciseTimes(r)) return {IsoDateTime(r.lastWrite), IsoDateTime(r.lastAccess), IsoDateTime(r.creation)};
    RecordTime listed = creation == CreationDate::StatusChange ? RecordTime::Change : RecordTime::Birth;
    return {IsoTime(PreciseTime(r, RecordTime::Write)), IsoTime(PreciseTime(r, RecordTime::Access)),
            IsoTime(PreciseTime(r, listed))};
}

// The bytes that make a CSV field quoted: a comma, a quote or a line break.
constexpr std::array<bool, 256> kQuotedBytes = [] {
    std::array<bool, 256> quoted{};
    for (unsigned char c : {',', '"', '\r', '\n'}) quoted[c] = true;
    return quoted;
}();

bool NeedsQuotes(std::string_view text) {
    for (char c : text)
        if (kQuotedBytes[static_cast<unsigned char>(c)]) return true;
    return false;
}

// CsvField's text of `text` at `at`, which has room for twice its size and two quotes.
char* PutCsvField(char* at, std::string_view text) {
    if (!NeedsQuotes(text)) return std::copy(text.begin(), text.end(), at);
    *at++ = '"';
    for (char c : text) {
        if (c == '"') *at++ = '"';
        *at++ = c;
    }
    *at++ = '"';
    return at;
}

// Room for a CSV line's fields from the size to the recoverable share: four numbers of
// 20 digits at the most, three dates of 29 characters, the flags, the yes or no, commas.
constexpr std::size_t kCsvNumbersRoom = 4 * 20 + 3 * 29 + 4 + 3 + 8;

char* PutNumber(char* at, std::uint64_t value) { return std::to_chars(at, at + 20, value).ptr; }

// AppendIsoTime's text of `time` at `at`, the calendar's part taken from `stamp` when it
// shows the same second.
char* PutIsoTime(char* at, const InodeTime& time, ListWriter::Stamp& stamp) {
    if (time.seconds != stamp.seconds) {
        std::string text;
        AppendIsoTime(text, InodeTime{time.seconds, 0, 0});
        stamp.seconds = time.seconds;
        stamp.length = std::min(text.size(), sizeof stamp.text);
        std::memcpy(stamp.text, text.data(), stamp.length);
    }
    if (stamp.length == 0) return at;  // no calendar shows it: no fraction either
    at = std::copy_n(stamp.text, stamp.length, at);
    if (time.nanoseconds == 0 || time.nanoseconds >= 1000000000u) return at;
    *at++ = '.';
    char digits[9];
    const std::size_t length = static_cast<std::size_t>(std::to_chars(digits, digits + 9, time.nanoseconds).ptr - digits);
    at = std::fill_n(at, 9 - length, '0');
    return std::copy_n(digits, length, at);
}

std::string JsonDate(const std::string& text) { return text.empty() ? "null" : '"' + text + '"'; }

std::string JsonObject(const ListedFile& file, CreationDate creation) {
    const FileRecord& r = *file.record;
    const ListDates dates = DatesOf(r, creation);
    return "{\"inode\":" + std::to_string(r.inode) + ",\"name\":" + JsonString(file.name) +
           ",\"type\":" + JsonString(r.type) + ",\"size\":" + std::to_string(r.size) +
           ",\"last_write\":" + JsonDate(dates.write) + ",\"last_access\":" + JsonDate(dates.access) +
           ",\"creation\":" + JsonDate(dates.creation) + ",\"attributes\":\"" + FlagsText(r.attributes) +
           "\",\"ea_size\":" + std::to_string(r.eaSize) + ",\"recoverable\":" + TrueFalse(!r.noData) +
           ",\"recoverable_percent\":" + std::to_string(r.recoverable) +
           ",\"original_folder\":" + (r.originalFolder.empty() ? "null" : JsonString(r.originalFolder)) + "}";
}

char TypeLetter(std::uint32_t mode) {
    switch (mode & 0170000u) {
        case 0040000u: return 'd';
        case 0120000u: return 'l';
        case 0010000u: return 'p';
        case 0020000u: return 'c';
        case 0060000u: return 'b';
        case 0140000u: return 's';
        default: return 'r';
    }
}

// The name's type, then the inode's type and rights. A file the scan found has lost its
// directory entry: its name's type is unknown ('-'), as timeline tools write it.
std::string BodyMode(const ListedFile& file) {
    const FileRecord& record = *file.record;
    if ((record.info.kept & (INODE_INFO_MODE | INODE_INFO_MODE_DERIVED)) != 0) {
        const char type = TypeLetter(record.info.mode);
        return std::string(1, file.deleted ? '-' : type) + '/' + type + RightsText(record.info.mode);
    }
    // Without the inode's mode the owner's write right follows the read-only flag.
    bool readOnly = (record.attributes & FILE_ATTR_READONLY) != 0;
    if (record.isDirectory()) return readOnly ? "d/dr-xr-xr-x" : "d/drwxr-xr-x";
    return readOnly ? "r/rr--r--r--" : "r/rrw-r--r--";
}

// A deleted file under the folder it was in, when the volume still tells it; one
// another file took part of says how much of it is left.
std::string BodyPath(const ListedFile& file) {
    std::string folder = file.deleted ? file.record->originalFolder : std::string();
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (!folder.empty() && folder.front() != '/') folder.insert(folder.begin(), '/');
    std::string path = BodyName(folder) + '/' + BodyName(file.name);
    if (!file.deleted) return path;
    if (file.record->recoverable >= 100) return path + " (deleted)";
    return path + " (deleted, " + RecoverableText(file.record->recoverable) + " recoverable)";
}

std::string BodySeconds(const InodeTime& value) { return std::to_string(value.seconds); }

std::string BodyOwner(const FileRecord& r) {
    if ((r.info.kept & INODE_INFO_OWNER) == 0) return "0|0";
    return std::to_string(r.info.uid) + '|' + std::to_string(r.info.gid);
}

// MD5|name|inode|mode|UID|GID|size|atime|mtime|ctime|crtime; a volume that keeps no
// status change gives 0 there.
std::string BodyLine(const ListedFile& file, CreationDate creation) {
    const FileRecord& r = *file.record;
    InodeTime change = PreciseTime(r, RecordTime::Change);
    if (!HasPreciseTimes(r) && creation == CreationDate::StatusChange)
        change = InodeTime{VolumeEpochSeconds(r.creation), 0, 0};
    return "0|" + BodyPath(file) + '|' + std::to_string(r.inode) + '|' + BodyMode(file) + '|' + BodyOwner(r) + '|' +
           std::to_string(r.size) + '|' + BodySeconds(PreciseTime(r, RecordTime::Access)) + '|' +
           BodySeconds(PreciseTime(r, RecordTime::Write)) + '|' + BodySeconds(change) + '|' +
           BodySeconds(PreciseTime(r, RecordTime::Birth)) + '\n';
}

}  // namespace

std::optional<ListFormat> ParseListFormat(std::string_view text) {
    if (text == "csv") return ListFormat::Csv;
    if (text == "json") return ListFormat::Json;
    if (text == "body") return ListFormat::Body;
    return std::nullopt;
}

std::string IsoDateTime(const DateTime& value) {
    if (!ValidDateTime(value)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{value.year}, unsigned{value.month},
                  unsigned{value.day}, unsigned{value.hours}, unsigned{value.minutes}, unsigned{value.seconds});
    return text;
}

std::int64_t VolumeEpochSeconds(const DateTime& value) {
    // The readers split the volume's seconds by the calendar alone, never by a zone.
    return ValidDateTime(value) ? static_cast<std::int64_t>(TimeFromDateTime(value)) : 0;
}

std::string CsvField(std::string_view text) {
    if (!NeedsQuotes(text)) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            out += HexEscape("\\u", byte, 4);
            ++i;
            continue;
        }
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
            out += HexEscape("\\u", byte, 4);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out + '"';
}

std::string BodyName(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == '|' || byte == '\\' || byte < 0x20 || byte == 0x7F) out += HexEscape("\\x", byte, 2);
        else out += c;
    }
    return out;
}

std::string ListHead(ListFormat format) {
    switch (format) {
        case ListFormat::Csv:
            return "inode,name,type,size,last_write,last_access,creation,attributes,ea_size,recoverable,"
                   "recoverable_percent,original_folder\n";
        case ListFormat::Json: return "[";
        case ListFormat::Body: return {};
    }
    return {};
}

void AppendListEntry(std::string& out, ListFormat format, const ListedFile& file, CreationDate creation, bool first) {
    ListWriter(format, creation).append(out, *file.record, file.name, file.deleted, first);
}

void ListWriter::append(std::string& out, const FileRecord& record, std::string_view name, bool deleted, bool first) {
    switch (format_) {
        case ListFormat::Csv: appendCsv(out, record, name); return;
        case ListFormat::Json:
            out += (first ? "\n" : ",\n") + JsonObject({&record, std::string(name), deleted}, creation_);
            return;
        case ListFormat::Body: out += BodyLine({&record, std::string(name), deleted}, creation_); return;
    }
}

void ListWriter::appendCsv(std::string& out, const FileRecord& r, std::string_view name) {
    // The whole line is put together on the stack and appended in one piece; texts too
    // long for it are appended on their own.
    constexpr std::size_t kTextsRoom = 512;
    char line[kCsvNumbersRoom + 3 * (2 * kTextsRoom + 3) + 4];
    char* at = PutNumber(line, r.inode);
    for (std::string_view text : {name, std::string_view(r.type)}) {
        *at++ = ',';
        if (text.size() <= kTextsRoom) {
            at = PutCsvField(at, text);
        } else {
            out.append(line, at);
            out += CsvField(text);
            at = line;
        }
    }
    *at++ = ',';
    at = PutNumber(at, r.size);
    if (HasPreciseTimes(r)) {
        const RecordTime listed = creation_ == CreationDate::StatusChange ? RecordTime::Change : RecordTime::Birth;
        const RecordTime columns[] = {RecordTime::Write, RecordTime::Access, listed};
        for (std::size_t column = 0; column < 3; ++column) {
            *at++ = ',';
            at = PutIsoTime(at, PreciseTime(r, columns[column]), stamps_[column]);
        }
    } else {
        out.append(line, at);
        for (const DateTime* date : {&r.lastWrite, &r.lastAccess, &r.creation}) {
            out += ',';
            out += IsoDateTime(*date);
        }
        at = line;
    }
    *at++ = ',';
    const std::string flags = FlagsText(r.attributes);
    at = std::copy(flags.begin(), flags.end(), at);
    *at++ = ',';
    at = PutNumber(at, r.eaSize);
    *at++ = ',';
    const std::string_view recoverable = YesNo(!r.noData);
    at = std::copy(recoverable.begin(), recoverable.end(), at);
    *at++ = ',';
    at = PutNumber(at, r.recoverable);
    *at++ = ',';
    if (r.originalFolder.size() <= kTextsRoom) {
        at = PutCsvField(at, r.originalFolder);
    } else {
        out.append(line, at);
        out += CsvField(r.originalFolder);
        at = line;
    }
    *at++ = '\n';
    out.append(line, at);
}

std::string ListEntry(ListFormat format, const ListedFile& file, CreationDate creation, bool first) {
    std::string out;
    AppendListEntry(out, format, file, creation, first);
    return out;
}

std::string ListTail(ListFormat format) { return format == ListFormat::Json ? "\n]\n" : std::string(); }

std::string FormatList(ListFormat format, const std::vector<ListedFile>& files, CreationDate creation) {
    std::string out = ListHead(format);
    for (std::size_t i = 0; i < files.size(); ++i) out += ListEntry(format, files[i], creation, i == 0);
    return out + ListTail(format);
}

}  // namespace nalo
