/*
 * Builds the dialog on the stack, runs it modally and lets its destructor free the child widgets.
 * Labels first carry language keys, which one translation pass replaces; the product name and the
 * link are filled in after it. The browser settings are looked up before the box opens, so a click
 * on the link finds them ready.
 */
#include "about_box.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "browser_launch.h"
#include "labels.h"
#include "product.h"
#include "qt_text.h"
#include "translate.h"
#include "window_texts.h"

namespace nalo {

void ShowAbout(QWidget* owner) {
    QDialog box(owner);
    box.setObjectName("AboutBox");
    box.setWindowTitle("AD_ABOUT");
    auto* grid = new QGridLayout(&box);
    auto* logo = new QLabel(&box);
    logo->setObjectName("about_logo");
    logo->setFixedSize(64, 64);
    EnableBitmapStatic(logo);
    // The logo spans the three text rows beside it; the button row below spans both columns.
    grid->addWidget(logo, 0, 0, 3, 1, Qt::AlignTop);

    auto* name = new QLabel(&box);
    name->setObjectName("about_name");
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    name->setFont(bold);
    grid->addWidget(name, 0, 1);
    auto* description = new QLabel("AD_DESCRIPTION", &box);
    description->setWordWrap(true);
    grid->addWidget(description, 1, 1);
    auto* link = new QLabel(&box);
    link->setObjectName("about_link");
    grid->addWidget(link, 2, 1);
    auto* buttons = new QDialogButtonBox(&box);
    buttons->addButton("AD_OK", QDialogButtonBox::AcceptRole)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    grid->addWidget(buttons, 3, 0, 1, 2);
    // The name and link labels are still empty here, and empty texts are skipped by the
    // translation.
    TranslateDialog(&box);

    // Set after the translation: these texts are no language keys.
    name->setText(QString::asprintf("%s v%s", kProductName, kProductVersion).left(255));
    EnableHyperlink(link, QString::fromLatin1(kProductWebPage));
    FindBrowser();
    QObject::connect(link, &QLabel::linkActivated, &box, [](const QString& target) { OpenInBrowser(target); });
    box.setMinimumWidth(420);
    // Blocks until the box closes, so `box` outlives its connections.
    box.exec();
}

}  // namespace nalo
