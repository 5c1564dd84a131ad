// The status texts of a scan and of the list it filled.
#pragma once

#include <QString>
#include <cstdint>

namespace nalo {

QString ScanningText(const QString& volumeName, int percent, std::uint32_t found);
QString CompletedText(std::uint32_t found);
QString StoppedText(std::uint32_t found);
// After a filter or a content search: "5 of 12 files shown".
QString ShownText(std::uint32_t shown, std::uint32_t found);

}  // namespace nalo
