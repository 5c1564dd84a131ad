// Listings of found files for scripts and timelines: CSV and JSON with every field the
// list knows, and the bodyfile lines that timeline tools (mactime) read. Plain logic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_record.h"

namespace nalo {

enum class ListFormat { Csv, Json, Body };

// "csv", "json" or "body"; nothing for any other text.
std::optional<ListFormat> ParseListFormat(std::string_view text);

struct ListedFile {
    const FileRecord* record = nullptr;
    // The file name, or in the recovery tree the path below the volume's root, with a
    // trailing '/' for a folder.
    std::string name;
    // Found by the scan for deleted files (a timeline marks it "(deleted)").
    bool deleted = false;
};

// What the list's creation date is on the volume listed: JFS keeps the last status change
// there (its creation stamp is the record's birth); NTFS its creation time in both.
enum class CreationDate { StatusChange, Creation };

// The whole listing: CSV with a header line, a JSON array of objects, or bodyfile lines.
// "recoverable" says whether anything is left to save, "recoverable_percent" how much
// (the list's column); a bodyfile name marks a partly taken deleted file with its share.
// Times are as the volume keeps them (UTC on volumes written by Linux): ISO 8601 without
// a zone in CSV and JSON, the volume's seconds since 1970 in the bodyfile, whatever the
// process's time zone, so that mactime -z shows them in the zone asked for.
std::string FormatList(ListFormat format, const std::vector<ListedFile>& files,
                       CreationDate creation = CreationDate::StatusChange);

// The same listing in parts, for one written as its files are met: the text before the
// first file, each file's own (`first` for the first of them), the text after the last.
std::string ListHead(ListFormat format);
std::string ListEntry(ListFormat format, const ListedFile& file, CreationDate creation, bool first);
// The same at the end of `out`.
void AppendListEntry(std::string& out, ListFormat format, const ListedFile& file, CreationDate creation, bool first);

// ListEntry's text for entry after entry of one listing, at the end of `out`: it keeps
// the text of the last second each date column showed, as the files of a folder are
// mostly written within a few seconds.
class ListWriter {
public:
    ListWriter(ListFormat format, CreationDate creation) : format_(format), creation_(creation) {}
    // As AppendListEntry of a ListedFile of these fields, without making one.
    void append(std::string& out, const FileRecord& record, std::string_view name, bool deleted, bool first);

    // A date column's last second and its text (empty when no calendar shows it).
    struct Stamp {
        std::int64_t seconds = -1;
        char text[24] = {};
        std::size_t length = 0;
    };

private:
    void appendCsv(std::string& out, const FileRecord& record, std::string_view name);

    ListFormat format_;
    CreationDate creation_;
    Stamp stamps_[3];  // last write, last access, creation
};
std::string ListTail(ListFormat format);

// "YYYY-MM-DDTHH:MM:SS", or the empty text for a date no calendar has.
std::string IsoDateTime(const DateTime& value);
// The seconds since 1970 the volume's date stands for; 0 for a date no calendar has.
std::int64_t VolumeEpochSeconds(const DateTime& value);

// One CSV field: quoted (quotes doubled) when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);
// A JSON string with its quotes. Bytes that are not UTF-8 become \u00XX of their value.
std::string JsonString(std::string_view text);
// A bodyfile name: '|', '\' and control bytes as \xHH, so each line keeps its fields.
std::string BodyName(std::string_view text);

}  // namespace nalo
