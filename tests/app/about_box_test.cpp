// The about box: its texts, and the link started in the browser the profile names, with
// the address as the only parameter and the stored working directory.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "about_box.h"
#include "browser_launch.h"
#include "profile.h"
#include "window_test_support.h"

using namespace nalo;

class AboutBoxTest : public QObject {
    Q_OBJECT
    QTemporaryDir work_;

private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
    }

    void linkOpensTheProfilesBrowser() {
        const QString browser = work_.filePath("browser.sh");
        const QString record = work_.filePath("started.txt");
        QFile script(browser);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n{ pwd; echo \"$#\"; echo \"$1\"; } > '%1'\n").arg(record).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteProfileString({}, "WPURLDEFAULTSETTINGS", "DefaultBrowserExe", browser.toStdString());
        WriteProfileString({}, "WPURLDEFAULTSETTINGS", "DefaultWorkingDir", work_.path().toStdString());

        QString title, name;
        bool logoDrawn = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box) return;
            title = box->windowTitle();
            name = box->findChild<QLabel*>("about_name")->text();
            windowtest::Picture(box, "about-box");
            // The click lands on the link's text, drawn where the hyperlink says.
            auto* link = box->findChild<QLabel*>("about_link");
            const int textWidth = link->fontMetrics().horizontalAdvance(QString::fromLatin1(kProductWebPage));
            QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(textWidth / 2, link->height() / 2));
            const QImage logo = box->findChild<QLabel*>("about_logo")->grab().toImage();
            logoDrawn = logo.pixel(32, 32) != logo.pixel(0, 0);
            box->accept();
        });
        ShowAbout(nullptr);
        QCOMPARE(title, QString("About Nalo"));
        QCOMPARE(name, QString("Nalo v2.31"));
        QVERIFY(logoDrawn);
        QCOMPARE(Browser().program, browser);

        auto lines = [&record] {
            QFile started(record);
            return started.open(QIODevice::ReadOnly) ? QString::fromUtf8(started.readAll()).split('\n') : QStringList();
        };
        QTRY_VERIFY_WITH_TIMEOUT(lines().size() >= 4, 5000);
        QCOMPARE(lines().value(0), QDir(work_.path()).canonicalPath());
        QCOMPARE(lines().value(1), QString("1"));
        QCOMPARE(lines().value(2), QString::fromLatin1(kProductWebPage));
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<AboutBoxTest>(argc, argv); }
#include "about_box_test.moc"
