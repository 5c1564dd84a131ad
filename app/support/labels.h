// Behaviours given to ordinary labels: the logo and the hyperlink of the about box.
// (Translated labels wrap at word boundaries by QLabel's own word wrap.)
#pragma once

#include <QPixmap>
#include <QString>

class QLabel;

namespace nalo {

// Shows the 64 x 64 logo in the middle of the label.
void EnableBitmapStatic(QLabel* label);
QPixmap LogoPicture();

// Makes the label show `address` as a link: underlined in blue, a hand pointer over the
// text, and a click on the text emits the label's linkActivated with the address.
void EnableHyperlink(QLabel* label, const QString& address);

}  // namespace nalo
