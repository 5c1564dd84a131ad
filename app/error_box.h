// The error box for a result code of the library or a system error code.
#pragma once

#include <cstdint>

class QWidget;

namespace nalo {

void ShowErrorBox(QWidget* owner, std::uint32_t code);

}  // namespace nalo
