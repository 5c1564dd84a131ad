// The start of a Qt Test suite of the application: offscreen, a profile and a data folder
// of its own, the UTF-8 locale, the application's services.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "services.h"

template <typename Suite>
int RunOffscreenSuite(int argc, char** argv) {
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", profile.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C.UTF-8");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nalo"));
    QApplication::setOrganizationName(QStringLiteral("Nalo"));
    nalo::InitializeServices();
    Suite suite;
    return QTest::qExec(&suite, argc, argv);
}
