// What the window tests share: the shipped language files (beside the test programs),
// and a catcher of the message boxes a window opens.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <string>

#include "language.h"

namespace windowtest {

inline void LoadShippedLanguages() {
    nalo::LanguageSetup setup;
    setup.directories = {QCoreApplication::applicationDirPath().toStdString() + "/"};
    setup.defaultFileMissing = [](const std::string& path) { qFatal("no language file %s", path.c_str()); };
    nalo::LoadLanguages(setup);
}

// Closes every message box that opens while it lives and keeps their texts.
class MessageBoxCatcher {
public:
    MessageBoxCatcher() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    texts.push_back(box->text());
                    box->done(QMessageBox::Ok);
                }
        });
        timer_.start();
    }
    QStringList texts;

private:
    QTimer timer_;
};

}  // namespace windowtest
