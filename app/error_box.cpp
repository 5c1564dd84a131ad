/*
 * Turns a result code into text and shows it in a box that blocks until closed.
 */
#include "error_box.h"

#include <QMessageBox>

#include "language.h"

namespace nalo {

void ShowErrorBox(QWidget* owner, std::uint32_t code) {
    QMessageBox::critical(owner, QString(), QString::fromStdString(ErrorBoxText(code).str()), QMessageBox::Cancel);
}

}  // namespace nalo
