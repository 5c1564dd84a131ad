// The language texts the core windows show, as Qt strings.
#pragma once

#include <QString>
#include <cstdint>

namespace nalo {

QString Text(const char* key);
QString ScanningText(const QString& volumeName, int percent, std::uint32_t found);
QString CompletedText(std::uint32_t found);

}  // namespace nalo
