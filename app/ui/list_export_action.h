// File > Export list...: what the list shows, after the filter and the hiding of
// unrecoverable files and in its order, written as CSV.
#pragma once

#include <QString>
#include <vector>

#include "list_export.h"

class QWidget;

namespace nalo {

class FileList;

// The shown rows: in undelete mode every visible record; in recovery mode the loaded
// part of the tree below the volume, each folder followed by its loaded contents.
std::vector<ListedFile> ShownFiles(const FileList& list);

// Writes the shown rows to `path` as a whole (a failed write leaves no partial file).
// On failure `error` holds the system's reason.
bool ExportShownList(const FileList& list, const QString& path, QString& error);

// File > Export list...: asks for the file over `owner` and writes it.
void ExportListCommand(QWidget* owner, const FileList& list);

}  // namespace nalo
