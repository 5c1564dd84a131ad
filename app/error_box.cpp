#include "error_box.h"

#include <QMessageBox>

namespace nalo {

// Stand-in until the language services give the texts.
void ShowErrorBox(QWidget* owner, std::uint32_t code) {
    QMessageBox::critical(owner, QString(), QStringLiteral("Error %1").arg(code, 0, 16));
}

}  // namespace nalo
