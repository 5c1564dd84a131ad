// What the window tests share: the start of a test program, a catcher of the message
// boxes a window opens, and pictures of windows for a person to look at.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <string>

#include "services.h"

namespace windowtest {

// main() of a test of the application's windows: a profile and data folder of its own,
// the offscreen platform, the application's names and services.
template <typename Test>
int RunApplicationTest(int argc, char** argv) {
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", profile.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANG");  // the default (English) texts the tests compare with
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nalo"));
    QApplication::setOrganizationName(QStringLiteral("Nalo"));
    nalo::InitializeServices();
    Test test;
    return QTest::qExec(&test, argc, argv);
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

// Saves a picture of a window as NAME.png when NALO_SCREENSHOTS names a folder.
inline void Picture(QWidget* widget, const char* name) {
    const char* folder = std::getenv("NALO_SCREENSHOTS");
    if (!folder) return;
    widget->show();
    QTest::qWait(50);
    widget->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name) + ".png");
}

}  // namespace windowtest
