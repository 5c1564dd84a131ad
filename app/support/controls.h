// The application's own controls over Qt: the toolbar ("er.toolbar.class"), the
// status bar ("er.nalodel.stb.cl"), the splitter of the main window's client area
// ("er.splitter.class") and user radio groups. The window class names are the
// widgets' object names.
#pragma once

#include <QButtonGroup>
#include <QIcon>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QWidget>
#include <map>
#include <vector>

#include "command_ids.h"
#include "controls_logic.h"

class QAbstractButton;
class QLabel;
class QToolButton;

namespace nalo {

class NaloToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit NaloToolbar(QWidget* parent = nullptr);

    // Appends a button for `action` (one is made when null); the toolbar shows the
    // action's state, so enabling or checking the action does both menu and button.
    // setPressed, enableButton and setTooltip may be called from any thread.
    QAction* addButton(std::uint16_t commandId, const QString& tooltip, const QIcon& picture, QAction* action = nullptr);
    void addSeparatorItem();
    void setPressed(std::uint16_t commandId, bool pressed);
    void enableButton(std::uint16_t commandId, bool enabled);
    void setTooltip(std::uint16_t commandId, const QString& tooltip);

    const ToolbarItems& items() const { return items_; }
    QAction* actionOf(std::uint16_t commandId) const;
    QToolButton* buttonOf(std::uint16_t commandId) const;
    // ERTOOLBARSAFEDRAW was set: pictures are drawn the same either way.
    bool safeDraw() const { return safeDraw_; }

signals:
    // A click on an enabled button.
    void command(int commandId);

protected:
    // A disabled button shows no tooltip.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(std::uint16_t commandId, QAction* action);
    void followEnabled(std::uint16_t commandId, QAction* action);
    ToolbarItems items_;
    std::map<std::uint16_t, QPointer<QAction>> actions_;
    bool safeDraw_ = false;
};

// The picture of a toolbar bitmap resource (501 to 506).
QIcon ToolbarPicture(int bitmapId);

// The main window's toolbar: 101, 102, a separator, 103, 104, 105, a separator, 360,
// with the tooltips of their keys. `actions` holds the QAction of each command id
// (missing ones are made by the toolbar).
NaloToolbar* CreateMainToolbar(QWidget* parent, const std::map<std::uint16_t, QAction*>& actions = {});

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

// Two panes side by side (style bit 0) or one above the other (bit 1, the first at
// the bottom), one of them optionally of fixed size (bits 2 and 3).
class NaloSplitter : public QWidget {
    Q_OBJECT
public:
    explicit NaloSplitter(std::uint32_t style, QWidget* parent = nullptr);
    void setPanes(QWidget* first, QWidget* second);
    void setFixedPaneSize(int size);
    std::uint32_t style() const { return style_; }
    int position() const { return position_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layOut();
    std::uint32_t style_;
    int position_ = 0;
    int fixedSize_ = 0;
    QPointer<QWidget> first_, second_;
};

// A user radio group: a click on one of its buttons checks it and unchecks the others,
// also when it was checked already; with kind other than 1 a click toggles the button.
class UserRadioGroup : public QButtonGroup {
    Q_OBJECT
public:
    UserRadioGroup(QObject* parent, int kind = 1);
    void addButton(QAbstractButton* button, int id);

private:
    void clicked(QAbstractButton* button);
    int kind_;
};

}  // namespace nalo
