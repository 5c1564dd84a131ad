// The main window's toolbar: its buttons in order with their separators, tooltips and
// pictures, each the button of the command's own action.
#include <QAction>
#include <QTest>
#include <QToolButton>

#include "command_table.h"
#include "controls.h"
#include "qt_text.h"
#include "window_test_support.h"

using namespace nalo;

// Builds the toolbar twice, once from a CommandTable's own actions and once from a single
// hand-made action, and reads it back through QWidget::actions(). Buttons are compared by QAction
// pointer, so a copy with the same text and picture would not pass.
class MainToolbarTest : public QObject {
    Q_OBJECT
private slots:
    void buttonsInOrderWithTheirTooltips() {
        QWidget frame;
        CommandTable commands;
        NaloToolbar* toolbar = CreateMainToolbar(&frame, commands.toolbarActions());
        QCOMPARE(toolbar->objectName(), QString("er.toolbar.class"));
        QCOMPARE(toolbar->height(), 28);
        const QList<QAction*> actions = toolbar->actions();
        // A failed QCOMPARE leaves the test, so the loop below does not index past a shorter list.
        QCOMPARE(actions.size(), 8);
        // A 0 stands for a separator, here at positions 2 and 6, where the tooltip list has its
        // nullptr.
        const int ids[] = {kStartScanning, kStopScanning, 0, kUndelete, kViewFile, kViewEa, 0, kFilter};
        const char* const tooltips[] = {"TT_START_SCANNING", "TT_STOP_SCANNING", nullptr, "TT_UNDELETE",
                                        "TT_VIEW_FILE",      "TT_VIEW_EA",       nullptr, "TT_FILTER"};
        for (int i = 0; i < 8; ++i) {
            QAction* action = actions[i];
            QCOMPARE(action->isSeparator(), ids[i] == 0);
            if (ids[i] == 0) continue;
            QCOMPARE(action, commands.action(ids[i]));
            QCOMPARE(action->toolTip(), TextOf(tooltips[i]));
            QVERIFY(!action->icon().isNull());
        }
        frame.show();
        commands.action(kStartScanning)->setEnabled(false);  // one action serves menu and button
        // The button shows its action's state, so disabling the action alone must grey it.
        QVERIFY(!toolbar->widgetForAction(commands.action(kStartScanning))->isEnabled());
    }

    // Just one command is supplied, yet both separators stay: 1 + 2 = 3 entries.
    void aCommandWithoutItsActionGetsNoButton() {
        QWidget frame;
        auto* start = new QAction(&frame);
        NaloToolbar* toolbar = CreateMainToolbar(&frame, {{kStartScanning, start}});
        QCOMPARE(toolbar->actions().size(), 3);  // the button and the two separators
        QCOMPARE(toolbar->actions().front(), start);
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<MainToolbarTest>(argc, argv); }
#include "main_toolbar_test.moc"
