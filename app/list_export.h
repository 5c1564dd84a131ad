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

// The whole listing: CSV with a header line, a JSON array of objects, or bodyfile lines.
// Times are the volume's local times: ISO 8601 without a zone in CSV and JSON, seconds
// since 1970 through the process's time zone in the bodyfile.
std::string FormatList(ListFormat format, const std::vector<ListedFile>& files);

// "YYYY-MM-DDTHH:MM:SS", or the empty text for a date no calendar has.
std::string IsoDateTime(const DateTime& value);
// Seconds since 1970 of a local date and time; 0 for a date no calendar has.
std::int64_t LocalEpochSeconds(const DateTime& value);

// One CSV field: quoted (quotes doubled) when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);
// A JSON string with its quotes. Bytes that are not UTF-8 become \u00XX of their value.
std::string JsonString(std::string_view text);
// A bodyfile name: '|', '\' and control bytes as \xHH, so each line keeps its fields.
std::string BodyName(std::string_view text);

}  // namespace nalo
