// The new folder dialog (450): the current folder and an entry field for the name.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace nalo {

class NewFolderDialog : public QDialog {
    Q_OBJECT
public:
    enum Item { kCurrentPath = 451, kName = 452 };
    NewFolderDialog(QWidget* owner, const std::string& currentFolder);
    std::string name() const;
    QLineEdit* nameField() const { return name_; }

private:
    QLineEdit* name_ = nullptr;
};

}  // namespace nalo
