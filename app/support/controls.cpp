/*
 * Builds the main window's toolbar, status bar and two-pane splitter on Qt's classes. The toolbar
 * is filled from a fixed table, and its buttons follow their actions; an event filter on the
 * buttons and the toolbar's own action events together keep tooltips off disabled buttons. In the
 * splitter setPanes has to come before setFixedPaneSize, which works on the panes already added.
 */
#include "controls.h"

#include <QActionEvent>
#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "command_ids.h"
#include "profile.h"
#include "qt_text.h"

namespace nalo {

NaloToolbar::NaloToolbar(QWidget* parent) : QToolBar(parent) {
    setObjectName("er.toolbar.class");
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(kButtonSize, kButtonSize));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFixedHeight(kHeight);
}

void NaloToolbar::addButton(QAction* action, const QString& tooltip, const QIcon& picture) {
    if (action->icon().isNull()) action->setIcon(picture);
    action->setToolTip(tooltip);
    addAction(action);
    // Tooltip events go to the button and not to the toolbar, so each button needs the filter for
    // eventFilter to see them.
    if (QWidget* button = widgetForAction(action)) button->installEventFilter(this);
}

bool NaloToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        if (auto* button = qobject_cast<QWidget*>(watched); button && !button->isEnabled()) return true;
    return QToolBar::eventFilter(watched, event);
}

void NaloToolbar::actionEvent(QActionEvent* event) {
    // The base class goes first, since it keeps the buttons in step with their actions.
    QToolBar::actionEvent(event);
    QAction* action = event->action();
    // The tooltip is shared by the whole application, so its text is compared first; otherwise
    // disabling an action would also hide a different tooltip shown elsewhere.
    if (event->type() == QEvent::ActionChanged && !action->isEnabled() && QToolTip::isVisible() &&
        QToolTip::text() == action->toolTip())
        QToolTip::hideText();
}

QIcon ToolbarPicture(int bitmapId) {
    EnsureSupportResources();
    QStyle* style = QApplication::style();
    switch (bitmapId) {
    case 501: return QIcon(":/nalo/start_scanning.svg");
    case 502: return QIcon(":/nalo/stop_scanning.svg");
    case 503: return style->standardIcon(QStyle::SP_DialogSaveButton);
    case 504: return QIcon(":/nalo/view_file.svg");  // the style's page icon looks disabled
    case 505: return style->standardIcon(QStyle::SP_FileDialogInfoView);
    case 506: return QIcon(":/nalo/filter.svg");
    default: return {};
    }
}

NaloToolbar* CreateMainToolbar(QWidget* parent, const std::map<std::uint16_t, QAction*>& actions) {
    struct Button {
        int command;  // 0 for a separator
        const char* tooltipKey;
        int bitmap;
    };
    static constexpr Button kButtons[] = {
        {kStartScanning, "TT_START_SCANNING", 501}, {kStopScanning, "TT_STOP_SCANNING", 502}, {0, nullptr, 0},
        {kUndelete, "TT_UNDELETE", 503},           {kViewFile, "TT_VIEW_FILE", 504},
        {kViewEa, "TT_VIEW_EA", 505},              {0, nullptr, 0},
        {kFilter, "TT_FILTER", 506},
    };
    auto* toolbar = new NaloToolbar(parent);
    for (const Button& button : kButtons) {
        // Command 0 is tested before the lookup, so a separator needs no entry in `actions` and
        // its null key is never used.
        if (button.command == 0) {
            toolbar->addSeparator();
            continue;
        }
        auto given = actions.find(static_cast<std::uint16_t>(button.command));
        if (given != actions.end() && given->second)
            toolbar->addButton(given->second, TextOf(button.tooltipKey), ToolbarPicture(button.bitmap));
    }
    return toolbar;
}

NaloStatusBar::NaloStatusBar(QWidget* parent) : QStatusBar(parent), label_(new QLabel(this)) {
    setObjectName("er.nalodel.stb.cl");
    setSizeGripEnabled(false);
    setFixedHeight(Height());
    if (std::optional<QFont> font = FontFromPresParam("9.WarpSans")) setFont(*font);
    label_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_->setContentsMargins(5, 0, 0, 0);
    addWidget(label_, 1);
}

void NaloStatusBar::SetText(const QString& text) {
    // On the label's own thread this runs at once, from another it is queued there. The text is
    // captured by value because the caller's string may be gone by then.
    QMetaObject::invokeMethod(label_, [label = label_, text] { label->setText(text); }, Qt::AutoConnection);
}

QString NaloStatusBar::text() const { return label_->text(); }

NaloSplitter::NaloSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setObjectName("er.splitter.class");
    setChildrenCollapsible(false);
}

void NaloSplitter::setPanes(QWidget* first, QWidget* second) {
    // A vertical QSplitter stacks from the top: the second pane comes first.
    addWidget(second);
    // The order fixes the indexes used below and in setFixedPaneSize: widget 0 is the upper pane
    // and keeps its height, widget 1 takes the extra room.
    addWidget(first);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
}

void NaloSplitter::setFixedPaneSize(int size) {
    if (QWidget* pane = widget(0)) pane->setFixedHeight(size);
    setHandleWidth(0);
    // Starts at 1 because handle 0 belongs to the first pane and is always hidden by Qt.
    for (int i = 1; i < count(); ++i) handle(i)->setEnabled(false);
    // The pane's own share, or QSplitter would keep the room of its size hint for it.
    setSizes({size, std::max(1, height() - size)});
}

}  // namespace nalo
