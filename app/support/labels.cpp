#include "labels.h"

#include <QIcon>
#include <QLabel>

#include "qt_text.h"

namespace nalo {
namespace {
constexpr int kLogoSize = 64;
}  // namespace

QPixmap LogoPicture() {
    // Must come first, because the ":/" path below is looked up among the registered resources.
    EnsureSupportResources();
    return QIcon(":/nalo/logo.svg").pixmap(kLogoSize, kLogoSize);
}

void EnableBitmapStatic(QLabel* label) {
    if (!label) return;
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(LogoPicture());
}

void EnableHyperlink(QLabel* label, const QString& address) {
    if (!label) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::Link, Qt::blue);
    label->setPalette(palette);
    label->setTextFormat(Qt::RichText);
    label->setText(QString("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), address.left(255).toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setOpenExternalLinks(false);
}

}  // namespace nalo
