// The status texts of a scan.
#pragma once

#include <QString>
#include <cstdint>

namespace nalo {

QString ScanningText(const QString& volumeName, int percent, std::uint32_t found);
QString CompletedText(std::uint32_t found);

}  // namespace nalo
