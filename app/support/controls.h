// The application's own controls, made of Qt's: the toolbar ("er.toolbar.class"), the
// status bar ("er.nalodel.stb.cl") and the splitter of the main window's client area
// ("er.splitter.class"). The window class names are the widgets' object names.
#pragma once

#include <QIcon>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <cstdint>
#include <map>

class QLabel;

namespace nalo {

// Square buttons of 20 pixels in a bar 28 high that stays where it is. Each button is
// the button of a QAction, so enabling, checking or re-labelling the action does the
// button too. A disabled button shows no tooltip, and disabling a button takes its
// shown tooltip away.
class NaloToolbar : public QToolBar {
    Q_OBJECT
public:
    static constexpr int kButtonSize = 20;
    static constexpr int kHeight = kButtonSize + 8;

    explicit NaloToolbar(QWidget* parent = nullptr);
    // Appends the button of `action`; `picture` is used when the action has no icon.
    void addButton(QAction* action, const QString& tooltip, const QIcon& picture);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void actionEvent(QActionEvent* event) override;
};

// The picture of a toolbar bitmap resource (501 to 506).
QIcon ToolbarPicture(int bitmapId);

// The main window's toolbar: start and stop scanning, a separator, undelete, view file,
// view extended attributes, a separator, filter; each the button of its action in
// `actions` (by command id), with the tooltip of its key. A command without an action
// gets no button.
NaloToolbar* CreateMainToolbar(QWidget* parent, const std::map<std::uint16_t, QAction*>& actions);

class NaloStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit NaloStatusBar(QWidget* parent = nullptr);
    static constexpr int Height() { return 24; }
    // Replaces the text; may be called from any thread (the change is made on the
    // window's thread).
    void SetText(const QString& text);
    QString text() const;

private:
    QLabel* label_;
};

// Two panes one above the other: the first (the list) below, the second (the toolbar)
// above it at a fixed height, the first taking the rest. A pane of fixed size leaves no
// bar to drag.
class NaloSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit NaloSplitter(QWidget* parent = nullptr);
    void setPanes(QWidget* first, QWidget* second);
    void setFixedPaneSize(int size);
};

}  // namespace nalo
