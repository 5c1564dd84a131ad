#include "translate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <functional>
#include <memory>

#include "language.h"
#include "product.h"
#include "qt_text.h"
#include "t_string.h"
#include "labels.h"
#include "text_format.h"

namespace nalo {
namespace {

QPointer<QWidget> errorBoxOwner;
std::string errorBoxVolume;  // read and written on the window thread only

// The translation of a text that is a key, or nothing.
bool Translation(const QString& text, QString& translated) {
    if (text.isEmpty()) return false;
    t_string found = FindText(text.toUtf8().constData());
    if (found.empty()) return false;
    translated = MnemonicText(found.str());
    return true;
}

void TranslateActions(const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        QString translated;
        if (Translation(action->text(), translated)) action->setText(translated);
        if (QMenu* submenu = action->menu()) {
            TranslateActions(submenu->actions());
            if (Translation(submenu->title(), translated)) submenu->setTitle(translated);
        }
    }
}

// The text of a box, led by the line that names the volume it is about (when there is one).
QString TextOnVolume(const std::string& volume, const std::string& text) {
    if (volume.empty()) return ToQString(text);
    return ToQString(FormatText("EB_VOLUME", {volume}).str()) + QLatin1Char('\n') + ToQString(text);
}

void ShowErrorBoxHere(std::uint32_t code, const std::string& volume) {
    QMessageBox box(QMessageBox::Critical, QString(), TextOnVolume(volume, ErrorBoxText(code).str()),
                    QMessageBox::Cancel, errorBoxOwner.data());
    box.setObjectName("errorBox");
    box.exec();
}

// Runs `show` on the window thread and returns when it has. The worker waits for the box
// to be closed, but gives up when it is asked to stop, so that a window thread joining
// it never waits on a box it cannot show.
void ShowOnWindowThread(const std::function<void()>& show) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    if (QThread::currentThread() == application->thread()) {
        show();
        return;
    }
    auto closed = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(application, [show, closed] {
        show();
        closed->release();
    }, Qt::QueuedConnection);
    // The worker waits for the box to be closed, but gives up when it is asked to stop,
    // so that a window thread joining it never waits on a box it cannot show.
    while (!closed->tryAcquire(1, 50))
        if (QThread::currentThread()->isInterruptionRequested()) return;
}

}  // namespace

void TranslateMenu(QMenu* menu) {
    if (!menu) return;
    TranslateActions(menu->actions());
    QString translated;
    if (Translation(menu->title(), translated)) menu->setTitle(translated);
}

void TranslateMenu(QMenuBar* menuBar) {
    if (menuBar) TranslateActions(menuBar->actions());
}

void TranslateDialog(QWidget* dialog) {
    if (!dialog) return;
    QString translated;
    if (Translation(dialog->windowTitle(), translated)) dialog->setWindowTitle(QString(translated).remove('&'));
    const QList<QWidget*> children = dialog->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (child->window() != dialog->window()) continue;
        if (auto* label = qobject_cast<QLabel*>(child)) {
            if (!label->pixmap().isNull() || !Translation(label->text(), translated)) continue;
            label->setWordWrap(true);
            label->setText(translated);
        } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            if (Translation(button->text(), translated)) button->setText(translated);
        } else if (auto* group = qobject_cast<QGroupBox*>(child)) {
            if (Translation(group->title(), translated)) group->setTitle(translated);
        }
    }
}

void SetErrorBoxOwner(QWidget* owner) { errorBoxOwner = owner; }

void ShowErrorBox(std::uint32_t code) {
    ShowOnWindowThread([code] { ShowErrorBoxHere(code, std::string()); });
}

void ShowErrorBox(std::uint32_t code, const std::string& volume) {
    ShowOnWindowThread([code, volume] { ShowErrorBoxHere(code, volume); });
}

void SetErrorBoxVolume(const std::string& volume) { errorBoxVolume = volume; }

void ShowVolumeErrorBox(std::uint32_t code) {
    ShowOnWindowThread([code] { ShowErrorBoxHere(code, errorBoxVolume); });
}

void ShowVolumeNotice(const std::string& text) {
    ShowOnWindowThread([text] {
        QMessageBox box(QMessageBox::Warning, QString(), TextOnVolume(errorBoxVolume, text), QMessageBox::Ok,
                        errorBoxOwner.data());
        box.setObjectName("volumeNotice");
        box.exec();
    });
}

void ShowDefaultLanguageFileMissing(const std::string& path) {
    QString caption = ToQString(t_string::printf("%s error!", kProductName).str());
    // Joined rather than formatted through printf, so a long path is not cut at 255 characters.
    QString text = ToQString("Default language file \"" + path + "\" not found!");
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Cancel);
    box.exec();
}

}  // namespace nalo
