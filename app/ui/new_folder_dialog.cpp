/*
 * Lays out a small form that shows the current folder and asks for the name of a new one. The
 * constructor gives the labels and buttons text keys, lets TranslateDialog replace them and fills
 * in the path afterwards. Nothing is created on disk here: a caller runs the dialog and, once it
 * is accepted, takes the typed text from name() in the local 8-bit encoding.
 */
#include "new_folder_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "qt_text.h"
#include "translate.h"

namespace nalo {

namespace {

constexpr int kNameLimit = 255;

}  // namespace

NewFolderDialog::NewFolderDialog(QWidget* owner, const std::string& currentFolder) : QDialog(owner) {
    setObjectName(QStringLiteral("NewFolderDialog"));
    setWindowTitle(QStringLiteral("NFD_CREATE_NEW_FOLDER"));
    auto* pathLabel = new QLabel(QStringLiteral("NFD_CURRENT_PATH"), this);
    auto* path = new QLabel(QString(), this);
    path->setObjectName(QStringLiteral("item%1").arg(kCurrentPath));
    auto* nameLabel = new QLabel(QStringLiteral("NFD_NEW_FOLDER"), this);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("item%1").arg(kName));
    name_->setMaxLength(kNameLimit);
    name_->setMinimumWidth(320);
    auto* ok = new QPushButton(QStringLiteral("NFD_OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("NFD_CANCEL"), this);
    ok->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    auto* current = new QHBoxLayout;
    current->addWidget(pathLabel);
    current->addWidget(path, 1);
    layout->addLayout(current);
    layout->addWidget(nameLabel);
    layout->addWidget(name_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    TranslateDialog(this);
    path->setText(Local8Bit(currentFolder));  // after the translation: a path is no key
    // An empty field makes OK act like Cancel, so an accepted dialog gives a name of at least one
    // byte. A name of spaces alone is not empty and is accepted.
    connect(ok, &QPushButton::clicked, this, [this] { name().empty() ? reject() : accept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string NewFolderDialog::name() const { return Local8Bit(name_->text()); }

}  // namespace nalo
