/*
 * Looks up language texts by key and returns them as Qt strings, filling in the scan's values
 * where the text takes them.
 */
#include "app_texts.h"

#include "language.h"
#include "text_format.h"

namespace nalo {

// The language files are UTF-8.
QString Text(const char* key) { return QString::fromStdString(GetTextString(key).str()); }

// The volume name goes in as UTF-8, the encoding that fromStdString reads back.
QString ScanningText(const QString& volumeName, int percent, std::uint32_t found) {
    return QString::fromStdString(
        FormatText("SS_SCANNING_DRIVE", {volumeName.toStdString(), percent, static_cast<unsigned>(found)}).str());
}

QString CompletedText(std::uint32_t found) {
    return QString::fromStdString(FormatText("SS_SCANNING_COMPLETED", {static_cast<unsigned>(found)}).str());
}

}  // namespace nalo
