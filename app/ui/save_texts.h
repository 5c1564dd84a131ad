// The language texts of the drive, folder and save dialogs, as Qt strings.
#pragma once

#include <QString>
#include <cstdint>

namespace nalo {

QString SaveText(const char* key);
// "FSP_SAVING" with the inode, the 1-based file index and the number of files.
QString SavingLine(std::uint32_t inode, std::uint32_t index, std::uint32_t total);
// "FSP_SUMMARY" with the files saved and the files of the save.
QString SummaryLine(std::uint32_t saved, std::uint32_t total);
// "FSP_KEPT_AS" with the name of the incomplete copy kept.
QString KeptAsText(const QString& name);
// The text the error box shows for a result code of the library or a system code.
QString CodeText(std::uint32_t code);
// A text of one count, as "FSP_MORE_RENAMED".
QString CountText(const char* key, std::uint32_t count);
// "MM_FILE_ALREADY_EXIST" with the full name.
QString AlreadyExistsText(const QString& path);
}  // namespace nalo
