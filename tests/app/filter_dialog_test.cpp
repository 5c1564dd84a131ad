// The filter dialog: modes switch their controls, refusals keep it open with the focus on
// the control at fault, confirmation and cancel, and the content group that follows the
// scan's lock within half a second.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <atomic>

#include "filter_dialog.h"
#include "window_test_support.h"

using namespace nalo;

namespace {

template <typename T>
T* Control(FilterDialog& dialog, int id) {
    // The cast gives null when the control with this id is not a T, so the type named at each call
    // has to match the dialog's widget.
    return qobject_cast<T*>(dialog.control(id));
}

// Runs the dialog with `act` carried out inside it; the dialog's result.
int RunWith(FilterDialog& dialog, const std::function<void()>& act) {
    // A zero timer fires only once an event loop runs, so act waits until Run has opened the
    // dialog. It has to end with accept or reject, or Run would have no reason to return. Locals
    // captured by reference stay valid, because Run blocks until then.
    QTimer::singleShot(0, &dialog, act);
    return dialog.Run();
}

}  // namespace

// The controls are reached by number alone, so these tests also fix which number belongs to which
// control. Each test builds its own FilterData and dialog, and shares nothing with the others.
class FilterDialogTest : public QObject {
    Q_OBJECT
private slots:

    void dateAndSizeModesSwitchTheirControls() {
        FilterData filter;
        FilterDialog dialog(nullptr, filter);
        QCOMPARE(dialog.windowTitle(), QString("Filter"));
        QVERIFY(Control<QRadioButton>(dialog, 101)->isChecked());
        QVERIFY(!dialog.control(104)->isEnabled() && !dialog.control(106)->isEnabled());
        QTest::mouseClick(dialog.control(102), Qt::LeftButton);
        QVERIFY(dialog.control(104)->isEnabled() && dialog.control(105)->isEnabled());
        QVERIFY(!dialog.control(106)->isEnabled() && !dialog.control(107)->isEnabled());
        QTest::mouseClick(dialog.control(103), Qt::LeftButton);
        // Radio buttons of one group exclude each other: the click on 103 has to release 102, and
        // the fields of the two modes swap with it.
        QVERIFY(!Control<QRadioButton>(dialog, 102)->isChecked());
        QVERIFY(!dialog.control(104)->isEnabled() && dialog.control(106)->isEnabled());
        QVERIFY(!dialog.control(110)->isEnabled());
        // setChecked emits toggled but not clicked, so this passes only if the enabling follows
        // the checked state and not the mouse.
        Control<QRadioButton>(dialog, 109)->setChecked(true);
        QVERIFY(dialog.control(110)->isEnabled() && dialog.control(113)->isEnabled());
        QCOMPARE(Control<QComboBox>(dialog, 105)->count(), 6);
        QCOMPARE(Control<QComboBox>(dialog, 114)->itemText(0), QString("All types"));
    }

    void refusalsKeepTheDialogOpenAndTheCriteria() {
        FilterData filter;
        FilterDialog dialog(nullptr, filter);
        // The catcher has to exist before accept is called, since the message box blocks inside
        // that call until something closes it.
        windowtest::MessageBoxCatcher boxes;
        bool stayedOpen = false;
        QWidget* focus = nullptr;
        // 99 is no value the dialog is expected to give, so the later comparison with 0 also
        // proves that the lambda ran.
        std::uint32_t modeMeanwhile = 99;
        const int result = RunWith(dialog, [&] {
            QTest::mouseClick(dialog.control(103), Qt::LeftButton);
            // Neither date exists, as February has no 31st and there is no month 13. Still the
            // checks below expect one box only, and the focus on 107 instead of 106.
            Control<QLineEdit>(dialog, 106)->setText("31.02.2003");
            Control<QLineEdit>(dialog, 107)->setText("01.13.2003");
            dialog.accept();  // the message box runs inside and is closed by the catcher
            // These states are taken before reject, because afterwards the dialog is closed and
            // they would tell nothing about the refusal.
            stayedOpen = dialog.isVisible();
            focus = dialog.focusWidget();
            modeMeanwhile = filter.dateMode;
            dialog.reject();
        });
        // Run gives 2 for a cancelled dialog and 1 for a confirmed one.
        QCOMPARE(result, 2);
        QVERIFY(stayedOpen);
        QCOMPARE(focus, dialog.control(107));
        QCOMPARE(modeMeanwhile, 0u);
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.texts.front(), QString("The date is not valid. Enter it as day.month.year, for example 05.03.2003."));
        QCOMPARE(filter.dateMode, 0u);
    }

    void confirmationStoresTheCriteriaAndTheNextRunStartsWithoutSearch() {
        FilterData filter;
        // No lock function is passed here, so the filter's own lock is set to zero, the value at
        // which the scan lock test expects an enabled content group.
        filter.contentSearchLock = 0;
        FilterDialog dialog(nullptr, filter);
        const int result = RunWith(dialog, [&] {
            QTest::mouseClick(dialog.control(102), Qt::LeftButton);
            Control<QSpinBox>(dialog, 104)->setValue(2);
            Control<QComboBox>(dialog, 105)->setCurrentIndex(3);
            Control<QCheckBox>(dialog, 116)->setChecked(true);
            Control<QLineEdit>(dialog, 118)->setText("Marker");
            Control<QCheckBox>(dialog, 119)->setChecked(true);
            dialog.accept();
        });
        QCOMPARE(result, 1);
        QCOMPARE(filter.dateMode, 1u);
        QCOMPARE(filter.lastCount, 2u);
        // The unit is stored as the index in the combo box: index 3 becomes timeUnit 3.
        QCOMPARE(filter.timeUnit, 3u);
        QCOMPARE(filter.searchContents, 1u);
        QCOMPARE(filter.searchText, std::string("Marker"));

        // Only the flag is cleared. The second dialog must then start with 116 unchecked, yet
        // still offer the text, the option 119 and the date mode of the first run.
        filter.searchContents = 0;
        FilterDialog again(nullptr, filter);
        QVERIFY(!Control<QCheckBox>(again, 116)->isChecked());
        QCOMPARE(Control<QLineEdit>(again, 118)->text(), QString("Marker"));
        QVERIFY(Control<QCheckBox>(again, 119)->isChecked());
        QVERIFY(Control<QRadioButton>(again, 102)->isChecked());
    }

    void contentGroupFollowsTheScanLock() {
        FilterData filter;
        std::atomic<std::uint32_t> lock{1};
        FilterDialog dialog(nullptr, filter, [&lock] { return lock.load(); });
        dialog.show();
        QVERIFY(!dialog.control(115)->isEnabled());
        lock = 0;
        // The macro keeps the event loop running while it waits, which the dialog needs to notice
        // the change. 1000 ms is twice the promised half second, leaving room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.control(115)->isEnabled(), 1000);
        windowtest::Picture(&dialog, "filter-dialog");
        lock = 1;
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.control(115)->isEnabled(), 1000);
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<FilterDialogTest>(argc, argv); }
#include "filter_dialog_test.moc"
