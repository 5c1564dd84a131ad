// The drive dialog's volumes: each shows its file system, size and label once a worker
// thread has read them ("reading…" until then), a volume the library cannot read says
// so and cannot be chosen, the volume opened last is preselected, and under German
// Qt's own buttons speak German too.
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "file_list.h"
#include "fixtures.h"
#include "icon_set.h"
#include "main_window.h"
#include "qt_translations.h"
#include "command_connections.h"
#include "command_table.h"
#include "select_drive_dialog.h"
#include "test_support.h"
#include "viewer_commands.h"
#include "window_test_support.h"
#include "window_thread_calls.h"

using namespace nalo;

namespace {

QString Path(const char* image) { return QString::fromStdString(fixtures::ImagePath(image)); }

bool Enabled(QComboBox* list, int index) {
    auto* items = qobject_cast<QStandardItemModel*>(list->model());
    return items && items->item(index)->isEnabled();
}

}  // namespace

class SelectDriveDialogTest : public QObject {
    Q_OBJECT
    QTemporaryDir scratch_;

private slots:
    void init() { QSettings(QStringLiteral("Nalo"), QStringLiteral("Nalo")).clear(); }

    void theVolumeGivenIsPreselectedAndShowsWhatItHolds() {
        const QString image = Path("ntfs-512.img");
        SelectDriveDialog dialog(nullptr, image.toStdString());
        QComboBox* list = dialog.driveList();
        QCOMPARE(list->currentData(Qt::UserRole).toString(), image);
        // The probe runs on its own thread.
        QCOMPARE(list->currentText(), image + QString::fromUtf8(" (reading\xE2\x80\xA6)"));
        // The machine's own volumes come first once they are known; the choice stays.
        QTRY_COMPARE(list->currentText(), image + " (NTFS, 24 MiB, \"NALO512\")");
        QVERIFY(Enabled(list, list->currentIndex()));
        dialog.okButton()->click();
        QVERIFY(dialog.choice().has_value());
        QCOMPARE(QString::fromStdString(dialog.choice()->path), image);

        // Switching views and back shows what was read at once.
        dialog.setErrorReporter([](std::uint32_t) {});  // the machine's own disks may be closed to us
        dialog.choiceButton(SelectDriveDialog::kPhysical)->click();
        QTRY_VERIFY(!dialog.readingPartitions());
        dialog.choiceButton(SelectDriveDialog::kLogical)->click();
        QCOMPARE(list->itemText(list->findData(image, Qt::UserRole)), image + " (NTFS, 24 MiB, \"NALO512\")");
    }

    void aVolumeTheLibraryCannotReadSaysSoAndCannotBeChosen() {
        const std::string plain = scratch_.filePath("plain.img").toStdString();
        std::ofstream(plain) << std::string(65536, 'x');
        SelectDriveDialog dialog(nullptr, plain);
        QComboBox* list = dialog.driveList();
        auto at = [&] { return list->findData(QString::fromStdString(plain), Qt::UserRole); };
        QVERIFY(at() >= 0);
        QTRY_COMPARE(list->itemText(at()), QString::fromStdString(plain) + " (no JFS or NTFS volume)");
        QVERIFY(!Enabled(list, at()));
    }

    // Neither view reads a disk on the window's thread: the volumes' probes and the
    // partition tables are read by workers.
    void noViewReadsADiskOnTheWindowThread() {
        testing_support::ScopedEnv disks("NALO_DISKS", fixtures::ImagePath("disk-gpt.img"));
        windowcalls::Arm();
        SelectDriveDialog dialog(nullptr, Path("jfs-os2.img").toStdString());
        QComboBox* list = dialog.driveList();
        QTRY_VERIFY(list->currentText().startsWith(Path("jfs-os2.img") + " (JFS, "));
        dialog.choiceButton(SelectDriveDialog::kPhysical)->click();
        QCOMPARE(list->itemText(0), QString::fromUtf8("reading\xE2\x80\xA6"));
        QTRY_VERIFY(!dialog.readingPartitions());
        QCOMPARE(list->count(), 2);
        QCOMPARE(windowcalls::Disarm(), std::vector<std::string>{});
    }

    // Start scanning offers the volume the window has open (the command line's, or the
    // one opened last) first.
    void startScanningPreselectsTheVolumeOpenedLast() {
        IconSet icons;
        MainWindow window(icons);
        ViewerCommands viewers(window);
        ConnectCommands(window, viewers);
        window.fileList().setCompletionPause(0);
        const QString image = Path("jfs-os2.img");
        QVERIFY(window.fileList().OpenVolume({image.toStdString(), std::nullopt, false}));
        window.fileList().waitForScanEnd();
        QString offered;
        QTimer::singleShot(0, [&offered] {
            auto* dialog = qobject_cast<SelectDriveDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            offered = dialog->driveList()->currentData(Qt::UserRole).toString();
            dialog->reject();
        });
        window.commands().action(kStartScanning)->trigger();
        QCOMPARE(offered, image);
    }

    // Last: the translator stays installed.
    void qtsOwnButtonsSpeakTheUsersLanguage() {
        QVERIFY(!InstallQtTranslations(*QCoreApplication::instance(), "en_US.UTF-8"));
        QMessageBox english(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(english.button(QMessageBox::Yes)->text(), QString("&Yes"));
        QVERIFY(InstallQtTranslations(*QCoreApplication::instance(), "de_DE.UTF-8"));
        QMessageBox german(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(german.button(QMessageBox::Yes)->text(), QString("&Ja"));
        QCOMPARE(german.button(QMessageBox::No)->text(), QString("&Nein"));
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<SelectDriveDialogTest>(argc, argv); }

#include "select_drive_dialog_test.moc"
