// The services' layer over Qt, offscreen: translation of menus and dialogs (into the
// shipped German file), the error box, the profile, national settings from a locale,
// and the custom controls.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <atomic>
#include <thread>

#include "controls.h"
#include "labels.h"
#include "language.h"
#include "profile.h"
#include "qt_text.h"
#include "services.h"
#include "text_format.h"
#include "translate.h"

using namespace nalo;

namespace {

// Closes the next error box that opens and hands over its text.
QString CloseNextMessageBox() {
    // The timer looks for a box every 10 ms while qWaitFor runs the event loop, and it keeps
    // firing inside the box's own loop. A filled text is the sign that a box was found; without
    // one the wait gives up after five seconds and returns a text that no test expects.
    QString seen;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = box->text();
            box->reject();
        }
    });
    timer.start();
    if (!QTest::qWaitFor([&] { return !seen.isEmpty(); }, 5000)) return "(no message box)";
    return seen;
}

// grab paints the widget into a picture even if it was never shown, so tests can look at pixels
// without a visible window.
QImage Render(QWidget* widget) { return widget->grab().toImage(); }

// Rows of an image that hold a pixel darker than the background.
std::vector<int> InkedRows(const QImage& image) {
    // The top left pixel stands for the background, so that corner must be free of drawing. Any
    // other colour counts as ink.
    QRgb background = image.pixel(0, 0);
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                rows.push_back(y);
                // One differing pixel is enough, so each row is listed once and in ascending
                // order. Callers rely on this when they take front and back as the top and bottom
                // of the drawing.
                break;
            }
    return rows;
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase once before
// the others. The German texts loaded there are kept outside this object, and every lookup in the
// tests below reads them.
class TranslationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        LoadLanguages({{std::string(NALO_RESOURCE_DIR) + "/"}, "de_DE.UTF-8", {}});
    }

    void menusAndSubmenus() {
        QMenuBar bar;
        QMenu* file = bar.addMenu("MENU_FILE");
        QAction* start = file->addAction("MENU_START_SCANNING");
        QAction* placeholder = file->addAction("???");
        QAction* unknown = file->addAction("NO_SUCH_KEY");
        QMenu* view = bar.addMenu("MENU_VIEW");
        QMenu* columns = view->addMenu("MENU_VIEW_VISIBLE_COLUMNS");
        QAction* icon = columns->addAction("MENU_SORT_ICON");
        TranslateMenu(&bar);
        QCOMPARE(file->title(), QString("&Datei"));
        QCOMPARE(start->text(), QString("Suche &starten..."));
        QCOMPARE(placeholder->text(), QString("???"));
        QCOMPARE(unknown->text(), QString("NO_SUCH_KEY"));
        QCOMPARE(columns->title(), QString("Sichtbare &Spalten"));
        QCOMPARE(icon->text(), QString("&Symbol"));
        QMenu context;
        QAction* viewFile = context.addAction("CONTMENU_VIEWFILE");
        // A popup menu that hangs on no menu bar goes through the same function.
        TranslateMenu(&context);
        QCOMPARE(viewFile->text(), QString("Datei &anzeigen"));
    }

    void dialogChildren() {
        QDialog dialog;
        dialog.setWindowTitle("FD_FILTER");
        auto* group = new QGroupBox("FD_SIZE", &dialog);
        // This button sits inside the group box and not directly in the dialog, so it is
        // translated only if the walk goes deeper than the first level.
        auto* any = new QRadioButton("FD_ANY_SIZE", group);
        auto* label = new QLabel("FD_TYPE_LABEL", &dialog);
        auto* ok = new QPushButton("FD_OK", &dialog);
        auto* check = new QCheckBox("FD_MATCH_CASE", &dialog);
        auto* plain = new QLabel("Not a key", &dialog);
        // This label holds a picture and no text. It is there so that the walk meets such a label;
        // no result is compared for it.
        auto* picture = new QLabel(&dialog);
        picture->setPixmap(QPixmap(4, 4));
        auto* child = new QDialog(&dialog);
        auto* childLabel = new QLabel("FD_AND", child);
        TranslateDialog(&dialog);
        QCOMPARE(dialog.windowTitle(), QString("Filter"));
        QCOMPARE(group->title(), QString("Größe"));
        QCOMPARE(any->text(), QString("Beliebige &Größe"));
        QCOMPARE(label->text(), QString("Datei&typ:"));
        QCOMPARE(ok->text(), QString("&OK"));
        QCOMPARE(check->text(), QString("&Groß-/Kleinschreibung beachten"));
        QCOMPARE(plain->text(), QString("Not a key"));
        QVERIFY(label->wordWrap());  // translated labels wrap at word boundaries
        QVERIFY(!plain->wordWrap());
        QCOMPARE(childLabel->text(), QString("FD_AND"));  // another window translates itself
    }

    void userFileFallsBackToTheDefaultAndFormatsAreChecked() {
        // FindText hands over the text as stored, with a tilde before the mnemonic letter. The
        // menu and dialog texts above carry Qt's ampersand instead, so the mark is converted on
        // the way to a widget.
        QCOMPARE(ToQString(FindText("MENU_EXIT").str()), QString("B~eenden"));
        QCOMPARE(ToQString(FormatText("SS_SCANNING_COMPLETED", {12}).str()), QString("Suche beendet: 12 gelöschte Dateien gefunden"));
        // The format wants a number, and a string argument does not match it. FormatText then
        // returns the key itself instead of a half-filled text.
        QCOMPARE(ToQString(FormatText("SS_SCANNING_COMPLETED", {"x"}).str()), QString("SS_SCANNING_COMPLETED"));
    }

    // Two of the codes lead to a text of the language file, and 5 to a system message. A code
    // without any text is shown as "SYS" and its decimal value: 0xC0000000 is 3221225472.
    void errorBoxFromAWorkerThread() {
        QWidget owner;
        SetErrorBoxOwner(&owner);
        struct Case {
            std::uint32_t code;
            const char* key;
            QString text;
        } cases[] = {
            {0xC0000005u, "JTE_UNKNOWN_ERROR", {}},
            {0xC0000001u, "JTE_INODE_NOT_FOUND", {}},
            {5, nullptr, "Access is denied."},
            {0xC0000000u, nullptr, "SYS3221225472"},
        };
        for (Case& c : cases) {
            QString expected = c.key ? TextOf(c.key) : c.text;
            // The worker stays inside ShowErrorBox until its box is closed, and the box needs this
            // thread's event loop. The loop must therefore run in CloseNextMessageBox before the
            // join; joining first would leave both threads waiting for each other.
            std::thread worker([&] { ShowErrorBox(c.code); });
            QCOMPARE(CloseNextMessageBox(), expected);
            worker.join();
        }
        // On the window thread ShowErrorBox does not return before the box is closed, so the
        // closing has to be queued beforehand. The zero timer fires once the box's own loop runs.
        QTimer::singleShot(0, [] { CloseNextMessageBox(); });
        ShowErrorBox(5);  // on the window thread itself
        // The owner is a local widget that is destroyed at the end of this test, so the registered
        // pointer must be taken back first.
        SetErrorBoxOwner(nullptr);
    }

    void aWorkerAskedToStopLeavesTheErrorBox() {
        // The worker writes this flag and the window thread reads it, so it is atomic. The flag
        // "joined" is touched by the window thread alone, because the poll handler runs there, and
        // can be a plain bool.
        std::atomic<bool> returned{false};
        bool joined = false;
        // A QThread is used here because the test needs an interruption request and a wait with a
        // time limit, which std::thread does not offer.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            ShowErrorBox(5);
            returned = true;
        }));
        QThread& worker = *thread;
        // Runs inside the box's own loop: the window thread stops the worker and waits
        // for it while the box is still open.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            // One pass is enough. Without the stop, a later tick could handle the same box again.
            poll.stop();
            worker.requestInterruption();
            // During this wait the window thread handles no events, so the worker must leave
            // ShowErrorBox without help from it. If the worker does not notice the request, the
            // wait ends after five seconds with false and the test fails.
            joined = worker.wait(5000);
            box->close();
        });
        poll.start();
        worker.start();
        // The limit of ten seconds is longer than the five seconds the handler may spend waiting,
        // so a slow worker is reported by "joined" and not by this timeout.
        QTRY_VERIFY_WITH_TIMEOUT(joined, 10000);
        QVERIFY(returned);
    }

    void missingDefaultFileMessage() {
        QString caption, text;
        // The call below blocks until its box is closed, so the handler is queued first. The
        // captured strings outlive it, as the function cannot go on before reject.
        QTimer::singleShot(0, [&] {
            // The box may not be up at the first tick, so the handler waits for a modal window in
            // a nested event loop.
            if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000)) return;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                caption = box->windowTitle();
                text = box->text();
                box->reject();
            }
        });
        ShowDefaultLanguageFileMissing("/opt/nalo/NALO_EN.LNG");
        // Caption and text are expected in English although the German texts are loaded.
        QCOMPARE(caption, QString("Nalo error!"));
        QCOMPARE(text, QString("Default language file \"/opt/nalo/NALO_EN.LNG\" not found!"));
    }
};

class ProfileTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function. The counter gives every test its own file,
    // profile_1.ini and so on, so no test finds values that another one has written.
    void init() {
        QVERIFY(directory_.isValid());
        profile_ = directory_.filePath(QString("profile_%1.ini").arg(++counter_));
    }

    void windowPositionRoundTrip() {
        QWidget saved;
        saved.setGeometry(100, 120, 500, 300);
        saved.show();
        SaveWindowPos(profile_, kProfileApp, kFrameWinPosKey, &saved);
        QWidget restored;
        // The last argument asks for the window to be shown, which is why it is visible
        // afterwards.
        QVERIFY(RestoreWindowPos(profile_, kProfileApp, kFrameWinPosKey, &restored, true));
        QCOMPARE(restored.geometry(), saved.geometry());
        QVERIFY(restored.isVisible());
        // Nothing was saved under this key in the fresh file, and the function reports that with
        // false.
        QVERIFY(!RestoreWindowPos(profile_, kProfileApp, kViewPosKey, &restored, false));
    }

    void maximizedWindowKeepsItsNormalRectangle() {
        QWidget saved;
        saved.setGeometry(50, 60, 400, 200);
        saved.showMaximized();
        // The window system may confirm the maximized state later, so the test waits for it;
        // saving too early could store a normal window.
        QTRY_VERIFY(saved.isMaximized());
        SaveWindowPos(profile_, kProfileApp, kFrameWinPosKey, &saved);
        auto block = WindowPosBlock::decode(Bytes(*QueryProfileData(profile_, kProfileApp, kFrameWinPosKey)));
        QVERIFY(block);
        QVERIFY(block->fl & SWP_MAXIMIZE);
        // While the flag records the maximized state, words 2 and 3 keep the width and height the
        // window had before. This is what lets showNormal come back to 400 by 200 after the
        // restore below.
        QCOMPARE(block->frameWords[2], std::int16_t(400));
        QCOMPARE(block->frameWords[3], std::int16_t(200));
        QWidget restored;
        QVERIFY(RestoreWindowPos(profile_, kProfileApp, kFrameWinPosKey, &restored, true));
        QVERIFY(restored.windowState() & Qt::WindowMaximized);
        restored.showNormal();
        QTRY_COMPARE(restored.geometry().size(), QSize(400, 200));
    }

    // A window whose left edge lies beyond the screen is pulled back by its own width: at width +
    // 50 it goes to width - 300, fully visible. One that starts 10 pixels before the edge still
    // shows a strip and is left where it is.
    void viewerIsClampedToASmallerScreenAndStaysHidden() {
        QSize screen = ScreenSize();
        struct Case {
            int x;
            int expectedX;
        } cases[] = {{screen.width() + 50, screen.width() - 300}, {screen.width() - 10, screen.width() - 10}};
        for (const Case& c : cases) {
            WindowPosBlock block;
            block.fl = SWP_SHOW;
            block.x = c.x;
            block.y = 10;
            block.cx = 300;
            block.cy = 200;
            // The block is written directly, so the test can use positions that a window system
            // might not allow for a real window.
            WriteProfileData(profile_, kProfileApp, kViewPosKey, ToBytes(block.encode()));
            QWidget viewer;
            QVERIFY(RestoreWindowPos(profile_, kProfileApp, kViewPosKey, &viewer, false, true, false, false, true));
            QCOMPARE(viewer.geometry().x(), c.expectedX);
            // The stored block carries SWP_SHOW, yet the viewer stays hidden: the caller's false
            // decides, not the flag in the profile.
            QVERIFY(!viewer.isVisible());
        }
    }

    void colorsAndFontsRoundTrip() {
        QTreeView list;
        QPalette palette = list.palette();
        // Colours and font are set on the widget itself, which is what SavePresParams stores.
        // Values that differ from the defaults are needed here, or a restore that did nothing
        // could pass.
        palette.setColor(QPalette::Text, QColor(0x11, 0x22, 0x33));
        palette.setColor(QPalette::Base, QColor(0xF0, 0xE0, 0xD0));
        list.setPalette(palette);
        QFont font = list.font();
        font.setPointSize(13);
        font.setBold(true);
        list.setFont(font);
        SavePresParams(profile_, kProfileApp, kFilesWinFcKey, &list);
        QTreeView restored;
        QVERIFY(RestorePresParams(profile_, kProfileApp, kFilesWinFcKey, &restored));
        QCOMPARE(restored.palette().color(QPalette::Text), QColor(0x11, 0x22, 0x33));
        QCOMPARE(restored.palette().color(QPalette::Base), QColor(0xF0, 0xE0, 0xD0));
        QCOMPARE(restored.font().pointSize(), 13);
        QCOMPARE(restored.font().family(), list.font().family());
        QVERIFY(restored.font().bold());

        QTreeView untouched;
        SavePresParams(profile_, kProfileApp, kViewFcKey, &untouched);  // nothing set: three flags 0
        auto block = PresParamBlock::decode(Bytes(*QueryProfileData(profile_, kProfileApp, kViewFcKey)));
        QVERIFY(block && !block->hasForeground && !block->hasBackground && !block->hasFont);
        QTreeView other;
        QFont before = other.font();
        // A block with all flags at zero is still a valid one, so the result is true although
        // nothing changes. Without WA_SetPalette the widget goes on following the application's
        // palette.
        QVERIFY(RestorePresParams(profile_, kProfileApp, kViewFcKey, &other));
        QCOMPARE(other.font(), before);
        QVERIFY(!other.testAttribute(Qt::WA_SetPalette));
    }

    void damagedValuesFallBackToTheDefaults() {
        QSettings settings(profile_, QSettings::IniFormat);
        // Each value is broken in its own way: a block that is too short, a list with too few
        // entries, two column bytes instead of ten, and a block of zeros. The first three restore
        // calls report false, and the unreadable column list counts as all columns visible.
        settings.setValue("Nalo/FrameWinPos", QByteArray("short"));
        settings.setValue("Nalo/FilesWinFC", QStringList{"a", "b"});
        settings.setValue("Nalo/visibleColumns", QByteArray("\x01\x00", 2));
        settings.setValue("Nalo/ViewPos", QByteArray(48, '\0'));  // a block without a size
        // Writes the values out now rather than at Qt's next flush, so that a function reading the
        // file finds them.
        settings.sync();
        QWidget window;
        QVERIFY(!RestoreWindowPos(profile_, kProfileApp, kFrameWinPosKey, &window, true));
        QVERIFY(!RestoreWindowPos(profile_, kProfileApp, kViewPosKey, &window, false));
        QVERIFY(!RestorePresParams(profile_, kProfileApp, kFilesWinFcKey, &window));
        for (bool visible : ReadVisibleColumns(profile_)) QVERIFY(visible);
        std::array<bool, kColumnCount> columns{};
        columns[2] = true;
        // A proper write replaces the damaged value, after which the columns read back as given.
        WriteVisibleColumns(columns, profile_);
        QCOMPARE(ReadVisibleColumns(profile_), columns);
    }

    // A batch's writes read back at once and reach the file, all of them, when it ends;
    // outside one, each write is in the file when it returns.
    void batchedWritesReachTheFileAtTheEnd() {
        {
            // The braces matter: the batch ends with its scope, and the file may be checked only
            // after that.
            ProfileBatch batch;
            QVERIFY(WriteProfileString(profile_, kProfileApp, "first", "one"));
            // The length is passed because the value contains a zero byte, at which a plain C
            // string would end.
            QVERIFY(WriteProfileData(profile_, kProfileApp, "second", QByteArray("\x02\0", 2)));
            QCOMPARE(QueryProfileString(profile_, kProfileApp, "first"), std::optional<std::string>("one"));
            {
                // A batch may be opened inside another one. What it wrote can still be read after
                // it ends, while the outer batch is still open.
                ProfileBatch inner;
                QVERIFY(WriteProfileString(profile_, kProfileApp, "third", "three"));
            }
            QCOMPARE(QueryProfileString(profile_, kProfileApp, "third"), std::optional<std::string>("three"));
        }
        QSettings file(profile_, QSettings::IniFormat);
        QCOMPARE(file.value("Nalo/first").toString(), QString("one"));
        QCOMPARE(file.value("Nalo/second").toByteArray(), QByteArray("\x02\0", 2));
        QCOMPARE(file.value("Nalo/third").toString(), QString("three"));
        QVERIFY(WriteProfileString(profile_, kProfileApp, "fourth", "four"));
        // The file is read as raw bytes here, since QSettings objects for the same file share
        // their values within a process and could answer from memory.
        QFile written(profile_);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("fourth=four"));
    }

    void userProfileIsTheNaloIniFile() {
        std::array<bool, kColumnCount> columns{};
        columns[0] = true;
        // Without a path the columns go to the user's own profile. In this program that is a
        // temporary directory, because main redirects XDG_CONFIG_HOME.
        WriteVisibleColumns(columns);
        QSettings user(QSettings::IniFormat, QSettings::UserScope, "Nalo", "Nalo");
        QVERIFY(user.fileName().endsWith("Nalo/Nalo.ini"));
        // Each of the ten columns takes one byte, 1 for visible and 0 for hidden, in column order.
        QCOMPARE(user.value("Nalo/visibleColumns").toByteArray(), QByteArray("\x01\0\0\0\0\0\0\0\0\0", 10));
    }

    void menuFont() {
        QMenu menu;
        // The profile has no font entry yet, so this checks the fallback of 9 points in bold.
        ApplyMenuFont(&menu, profile_);
        QCOMPARE(menu.font().pointSize(), 9);
        QVERIFY(menu.font().bold());
        // The entry is a point size, a dot and a face name. "Courier" is answered with the
        // system's fixed-width font, and the bold of the fallback does not carry over.
        WriteProfileString(profile_, "PM_SystemFonts", "Menus", "12.Courier");
        ApplyMenuFont(&menu, profile_);
        QCOMPARE(menu.font().pointSize(), 12);
        QVERIFY(!menu.font().bold());
        QCOMPARE(menu.font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    }

    // Swedish and French locale data group digits with a no-break space, which is not an ASCII
    // character. The settings hold a single char, and the expected value is an ordinary space.
    void nationalSettingsOfLocalesAndProfile() {
        struct Case {
            const char* locale;
            std::uint16_t order;
            char date, thousands, decimal;
            std::uint8_t timeFormat;
        } cases[] = {
            {"de_DE", 1, '.', '.', ',', 1},
            {"en_US", 0, '/', ',', '.', 0},
            {"sv_SE", 2, '-', ' ', ',', 1},
            {"fr_FR", 1, '/', ' ', ',', 1},
        };
        for (const Case& c : cases) {
            NationalSettings settings;
            QVERIFY(CountryInfoFromLocale(QLocale(c.locale), settings));
            QCOMPARE(settings.dateOrder, c.order);
            QCOMPARE(settings.dateSeparator, c.date);
            QCOMPARE(settings.thousandsSeparator, c.thousands);
            QCOMPARE(settings.decimalSeparator, c.decimal);
            QCOMPARE(settings.timeFormat, c.timeFormat);
        }
        NationalSettings plain;
        // The C locale belongs to no country, so the function returns false and the settings keep
        // their defaults.
        QVERIFY(!CountryInfoFromLocale(QLocale::c(), plain));
        QCOMPARE(plain.dateSeparator, '.');
        QCOMPARE(plain.thousandsSeparator, '\'');
        WriteProfileString(profile_, "PM_National", "sThousand", " ");
        WriteProfileString(profile_, "PM_National", "sDate", "-x");
        // The tests run in the C locale, which names no country: the profile's overrides
        // stand on a country's settings.
        NationalSource source = SystemNationalSource(profile_);
        // Only the country part of the source is replaced. The lookup in the profile stays, so the
        // two entries written above are laid over the German settings: the space replaces the dot
        // between thousands, and of "-x" only the dash is used.
        source.countryInfo = [](NationalSettings& settings) { return CountryInfoFromLocale(QLocale("de_DE"), settings); };
        NationalSettings loaded = LoadNationalSettings(source);
        QCOMPARE(loaded.thousandsSeparator, ' ');
        QCOMPARE(loaded.dateSeparator, '-');
        QCOMPARE(ToQString(FormatNumber(1234567.0, 32, 0, true, loaded).str()).trimmed(), QString("1 234 567"));
    }

    void environment() {
        AppEnvironment environment = MakeAppEnvironment();
        QVERIFY(environment.programDirectory.size() > 1);
        // The closing slash is part of the contract: the language directories below are made by
        // appending straight to this path.
        QCOMPARE(environment.programDirectory.back(), '/');
        QCOMPARE(int(environment.screenWidth), ScreenSize().width());
        QVERIFY(environment.iconWidth > 0);
        LanguageSetup setup = ApplicationLanguageSetup(environment);
        // The program's own directory comes first in the list, before the shared one.
        QCOMPARE(setup.directories.front(), environment.programDirectory);
        QVERIFY(setup.directories.size() == 3);
        QCOMPARE(setup.directories[1], environment.programDirectory + "../share/nalo/");

        InitializeServices();
        QVERIFY(InstalledDiagnosticLog() != nullptr);
        // The log's path follows XDG_DATA_HOME, which main points at a temporary directory.
        QCOMPARE(ToQString(InstalledDiagnosticLog()->path()), qEnvironmentVariable("XDG_DATA_HOME") + "/Nalo/nalo.log");
        // The log is registered for the whole process, so it is taken out again before other tests
        // run.
        InstallDiagnosticLog(nullptr);
    }

private:
    // The span points into the byte array and copies nothing, so it is valid only while the array
    // lives. A temporary passed in lasts to the end of the full expression, which covers the
    // decode calls above.
    static std::span<const std::uint8_t> Bytes(const QByteArray& data) {
        return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
    }
    template <std::size_t N>
    static QByteArray ToBytes(const std::array<std::uint8_t, N>& bytes) {
        // The size is given explicitly so that zero bytes inside the block are kept. The result is
        // a copy and does not depend on the array.
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), N);
    }
    // The directory is deleted together with the test object, so the profiles stay available until
    // all test functions have run.
    QTemporaryDir directory_;
    QString profile_;
    int counter_ = 0;
};

class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void toolbarButtons() {
        QWidget frame;
        // The toolbar and the actions are children of the frame, which deletes them at the end of
        // the test.
        auto* toolbar = new NaloToolbar(&frame);
        auto* view = new QAction(&frame);
        auto* filter = new QAction(&frame);
        toolbar->addButton(view, "View", ToolbarPicture(504));
        toolbar->addSeparator();
        toolbar->addButton(filter, "Filter", ToolbarPicture(506));
        QCOMPARE(toolbar->objectName(), QString("er.toolbar.class"));
        QCOMPARE(toolbar->height(), 28);
        QCOMPARE(toolbar->iconSize(), QSize(20, 20));
        QVERIFY(!filter->icon().isNull());
        // The separator is an action too, so two buttons make three.
        QCOMPARE(toolbar->actions().size(), 3);

        frame.show();
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(view));
        QVERIFY(button);
        // The spy listens to the action and not to the button, because the action is what the rest
        // of a program would be connected to.
        QSignalSpy commands(view, &QAction::triggered);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(commands.count(), 1);
        commands.clear();
        view->setEnabled(false);
        QVERIFY(!button->isEnabled());  // one action serves menu and button
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(commands.count(), 0);  // a disabled button sends nothing

        // The help event is sent directly, so the test need not hover over the button and wait for
        // the tooltip delay.
        QHelpEvent askDisabled(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(button, &askDisabled);
        QVERIFY(!QToolTip::isVisible());  // a disabled button shows no tooltip
        view->setEnabled(true);
        QHelpEvent askEnabled(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(button, &askEnabled);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString("View"));
        view->setEnabled(false);
        // Qt may hide a tooltip with a short delay, so this check waits instead of looking once.
        QTRY_VERIFY(!QToolTip::isVisible());  // disabling takes a shown tooltip away

        filter->setCheckable(true);
        filter->setChecked(true);
        QVERIFY(qobject_cast<QToolButton*>(toolbar->widgetForAction(filter))->isChecked());
        // The button takes its tooltip from the action, so a change made later shows up there as
        // well.
        view->setToolTip("Recover");
        QCOMPARE(button->toolTip(), QString("Recover"));
    }

    void safeDrawShowsTheSamePictures() {
        // Every call builds a new frame and toolbar, so the variable is already set or unset when
        // the toolbar is created and when it is painted.
        auto render = [] {
            QWidget frame;
            auto* toolbar = new NaloToolbar(&frame);
            auto* start = new QAction(&frame);
            toolbar->addButton(start, "Start", ToolbarPicture(501));
            toolbar->resize(200, 28);
            frame.show();
            return Render(toolbar->widgetForAction(start));
        };
        // A value inherited from the shell would make both pictures use the same way of drawing,
        // so it is removed first.
        qunsetenv("ERTOOLBARSAFEDRAW");
        QImage plain = render();
        qputenv("ERTOOLBARSAFEDRAW", "1");
        QImage safe = render();
        qunsetenv("ERTOOLBARSAFEDRAW");
        // Two null images would be equal, so the comparison below means something only after this
        // check.
        QVERIFY(!plain.isNull());
        QCOMPARE(safe, plain);
    }

    void statusBarTextFromAnotherThread() {
        NaloStatusBar bar;
        QCOMPARE(bar.objectName(), QString("er.nalodel.stb.cl"));
        QCOMPARE(bar.height(), 24);
        std::thread worker([&] { bar.SetText("Scanning"); });
        worker.join();
        // The text set by the worker arrives through the window thread's event loop, so it may not
        // be there right after the join. A call on the window thread itself takes effect at once,
        // as the check after it shows.
        QTRY_COMPARE(bar.text(), QString("Scanning"));
        bar.SetText("done");
        QCOMPARE(bar.text(), QString("done"));
    }

    void splitterWithTheToolbarFixedOnTop() {
        NaloSplitter splitter;
        QCOMPARE(splitter.objectName(), QString("er.splitter.class"));
        auto* list = new QTreeView;
        auto* toolbar = new QWidget;
        // The first pane lies at the bottom and the second on top, and the fixed size belongs to
        // the second. Of 300 pixels the toolbar takes 28 and the list 272; at 500 the list grows
        // to 472 and the toolbar keeps its height.
        splitter.setPanes(list, toolbar);
        splitter.setFixedPaneSize(28);
        splitter.resize(600, 300);
        splitter.show();
        QCOMPARE(list->geometry(), QRect(0, 28, 600, 272));
        QCOMPARE(toolbar->geometry(), QRect(0, 0, 600, 28));
        splitter.resize(600, 500);
        QCOMPARE(list->geometry(), QRect(0, 28, 600, 472));
        QCOMPARE(toolbar->height(), 28);
        QCOMPARE(splitter.handleWidth(), 0);
        // In a QSplitter handle 0 is always hidden; handle 1 is the one between the two panes.
        QVERIFY(!splitter.handle(1)->isEnabled());  // a fixed pane leaves nothing to drag
    }

    void translatedLabelWrapsAndStaysVerticallyCentred() {
        QDialog dialog;
        auto* label = new QLabel("FD_AND", &dialog);
        TranslateDialog(&dialog);
        // The label is far higher than one line. Ink between rows 21 and 69 of 90 therefore shows
        // that the text sits in the middle and not at the top.
        label->resize(300, 90);
        std::vector<int> one = InkedRows(Render(label));
        QVERIFY(!one.empty());
        QVERIFY(one.front() > 20 && one.back() < 70);  // one short line in the middle

        label->setText("A translated label that is far too long for its static wraps at word boundaries");
        // Word wrap was switched on by the translation and stays on for the new text. The small
        // width forces several lines, which makes the inked span taller than before.
        label->resize(120, 90);
        std::vector<int> many = InkedRows(Render(label));
        QVERIFY(!many.empty());
        QVERIFY(many.back() - many.front() > one.back() - one.front());  // more than one line
        // Row 89 is the last of the 90, so both values count blank rows. They may differ by up to
        // one line height, since letters do not fill the first and last line evenly.
        int above = many.front(), below = 89 - many.back();
        QVERIFY(std::abs(above - below) <= QFontMetrics(label->font()).lineSpacing());
    }

    void hyperlinkClicksOnlyOnItsText() {
        const QString address("https://nalo.example/");
        QLabel label;
        label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label.resize(400, 30);
        EnableHyperlink(&label, address);
        label.show();
        QSignalSpy clicks(&label, &QLabel::linkActivated);
        const int textWidth = label.fontMetrics().horizontalAdvance(address);
        // The click beyond the text below needs the address to end well before x = 395, so the
        // font's real width is checked first.
        QVERIFY(textWidth > 0 && textWidth < 390);
        const QPoint onText(textWidth / 2, 15);
        QTest::mouseClick(&label, Qt::LeftButton, {}, onText);
        QCOMPARE(clicks.count(), 1);
        // takeFirst also empties the spy, so the count of 0 after the next click means that this
        // click sent nothing.
        QCOMPARE(clicks.takeFirst().at(0).toString(), address);
        QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(395, 15));
        QCOMPARE(clicks.count(), 0);
        QTest::mouseMove(&label, onText);
        QTRY_COMPARE(label.cursor().shape(), Qt::PointingHandCursor);
        // Drawn in blue and underlined: a row of blue pixels nearly as long as the text.
        QImage image = Render(&label);
        // The underline forms one unbroken blue row, while letters alone give only short runs. The
        // count starts again at every other colour and at each new row; nine tenths of the text
        // width leaves some room at the ends.
        int longestBlueRun = 0;
        for (int y = 0; y < image.height(); ++y) {
            int run = 0;
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(Qt::blue)) longestBlueRun = std::max(longestBlueRun, ++run);
                else run = 0;
        }
        QVERIFY2(longestBlueRun > textWidth * 9 / 10, qPrintable(QString::number(longestBlueRun)));
    }

    void bitmapLabelDrawsTheLogoInTheMiddle() {
        QLabel label;
        label.resize(100, 80);
        EnableBitmapStatic(&label);
        QVERIFY(!LogoPicture().isNull());
        QImage image = Render(&label);
        std::vector<int> rows = InkedRows(image);
        QVERIFY(!rows.empty());
        // The picture is 64 rows high in a label of 80, which leaves 8 above and 8 below. Ink must
        // therefore lie within rows 8 to 71, and the corner pixel that InkedRows takes as
        // background is outside the logo.
        QVERIFY(rows.front() >= (80 - 64) / 2 && rows.back() < (80 - 64) / 2 + 64);
    }
};

int main(int argc, char** argv) {
    // The directory is declared before the application and is therefore removed after it. Both
    // variables are set before any Qt or service code looks up its paths, so settings and log
    // files stay out of the user's real directories.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QApplication application(argc, argv);
    int failures = 0;
    {
        // Each test object has its own scope and is gone before the next one starts and before the
        // application ends. The order counts: ControlsTest loads no language itself, but its
        // wrapped label needs the key FD_AND to be found.
        TranslationTest translation;
        failures += QTest::qExec(&translation, argc, argv);
    }
    {
        ProfileTest profile;
        failures += QTest::qExec(&profile, argc, argv);
    }
    {
        ControlsTest controls;
        failures += QTest::qExec(&controls, argc, argv);
    }
    // qExec returns the number of failed tests, so the exit code is zero only if all three classes
    // pass.
    return failures;
}

#include "support_qt_test.moc"
