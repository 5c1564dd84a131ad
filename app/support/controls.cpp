#include "controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QToolTip>
#include <cstdlib>

#include "profile.h"
#include "qt_text.h"

namespace nalo {
namespace {
// A change asked for by a worker thread is made on the widget's own thread.
template <typename Change>
bool OnOwnThread(QObject* widget, Change change) {
    if (QThread::currentThread() == widget->thread()) return false;
    QMetaObject::invokeMethod(widget, std::move(change), Qt::QueuedConnection);
    return true;
}
}  // namespace

NaloToolbar::NaloToolbar(QWidget* parent) : QToolBar(parent) {
    setObjectName("er.toolbar.class");
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(ToolbarItems::kButtonSize, ToolbarItems::kButtonSize));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFixedHeight(ToolbarItems::paintedHeight());
    safeDraw_ = std::getenv("ERTOOLBARSAFEDRAW") != nullptr;
}

QAction* NaloToolbar::addButton(std::uint16_t commandId, const QString& tooltip, const QIcon& picture, QAction* action) {
    if (!action) action = new QAction(this);
    if (action->icon().isNull()) action->setIcon(picture);
    action->setToolTip(tooltip);
    items_.addButton(commandId, FromQString(tooltip), action->isChecked(), action->isEnabled());
    addAction(action);
    if (QWidget* button = widgetForAction(action)) button->installEventFilter(this);
    follow(commandId, action);
    return action;
}

bool NaloToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        if (auto* button = qobject_cast<QWidget*>(watched); button && !button->isEnabled()) return true;
    return QToolBar::eventFilter(watched, event);
}

// Disabling a button whose tooltip is shown takes the tooltip away.
void NaloToolbar::followEnabled(std::uint16_t commandId, QAction* action) {
    bool enabled = action->isEnabled();
    if (!enabled && items_.find(commandId) && items_.find(commandId)->enabled && QToolTip::isVisible() &&
        QToolTip::text() == action->toolTip())
        QToolTip::hideText();
    items_.enable(commandId, enabled);
}

void NaloToolbar::follow(std::uint16_t commandId, QAction* action) {
    actions_.emplace(commandId, action);
    connect(action, &QAction::triggered, this, [this, commandId] { emit command(commandId); });
    connect(action, &QAction::changed, this, [this, commandId, action] {
        followEnabled(commandId, action);
        items_.setPressed(commandId, action->isChecked());
    });
}

void NaloToolbar::addSeparatorItem() {
    items_.addSeparator();
    addSeparator();
}

QAction* NaloToolbar::actionOf(std::uint16_t commandId) const {
    auto found = actions_.find(commandId);
    return found == actions_.end() ? nullptr : found->second.data();
}

QToolButton* NaloToolbar::buttonOf(std::uint16_t commandId) const {
    QAction* action = actionOf(commandId);
    return action ? qobject_cast<QToolButton*>(widgetForAction(action)) : nullptr;
}

void NaloToolbar::setPressed(std::uint16_t commandId, bool pressed) {
    if (OnOwnThread(this, [this, commandId, pressed] { setPressed(commandId, pressed); })) return;
    if (QAction* action = actionOf(commandId)) {
        action->setCheckable(true);
        action->setChecked(pressed);
    }
    items_.setPressed(commandId, pressed);
}

void NaloToolbar::enableButton(std::uint16_t commandId, bool enabled) {
    if (OnOwnThread(this, [this, commandId, enabled] { enableButton(commandId, enabled); })) return;
    if (QAction* action = actionOf(commandId)) action->setEnabled(enabled);
}

void NaloToolbar::setTooltip(std::uint16_t commandId, const QString& tooltip) {
    if (OnOwnThread(this, [this, commandId, tooltip] { setTooltip(commandId, tooltip); })) return;
    if (QAction* action = actionOf(commandId)) action->setToolTip(tooltip);
    items_.setTooltip(commandId, FromQString(tooltip));
}

QIcon ToolbarPicture(int bitmapId) {
    EnsureSupportResources();
    QStyle* style = QApplication::style();
    switch (bitmapId) {
    case 501: return QIcon(":/nalo/start_scanning.svg");
    case 502: return QIcon(":/nalo/stop_scanning.svg");
    case 503: return style->standardIcon(QStyle::SP_DialogSaveButton);
    case 504: return style->standardIcon(QStyle::SP_FileIcon);
    case 505: return style->standardIcon(QStyle::SP_FileDialogInfoView);
    case 506: return QIcon(":/nalo/filter.svg");
    default: return {};
    }
}

NaloToolbar* CreateMainToolbar(QWidget* parent, const std::map<std::uint16_t, QAction*>& actions) {
    struct Button {
        std::uint16_t command;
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
        if (!button.tooltipKey) {
            toolbar->addSeparatorItem();
            continue;
        }
        auto given = actions.find(button.command);
        toolbar->addButton(button.command, TextOf(button.tooltipKey), ToolbarPicture(button.bitmap),
                           given == actions.end() ? nullptr : given->second);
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
    if (OnOwnThread(this, [this, text] { label_->setText(text); })) return;
    label_->setText(text);
}

QString NaloStatusBar::text() const { return label_->text(); }

NaloSplitter::NaloSplitter(std::uint32_t style, QWidget* parent) : QWidget(parent), style_(style) {
    setObjectName("er.splitter.class");
}

void NaloSplitter::setPanes(QWidget* first, QWidget* second) {
    first_ = first;
    second_ = second;
    for (QWidget* pane : {first, second})
        if (pane && pane->parentWidget() != this) pane->setParent(this);
    if (first) first->show();
    if (second) second->show();
    layOut();
}

void NaloSplitter::setFixedPaneSize(int size) {
    fixedSize_ = size;
    layOut();
}

void NaloSplitter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void NaloSplitter::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layOut();
}

void NaloSplitter::layOut() {
    if (!first_ || !second_) return;
    SplitterLayout layout = LayOutSplitter(style_, {0, 0, width(), height()}, position_, fixedSize_);
    position_ = layout.position;
    // Pane rectangles count y upwards from the bottom; widgets count it downwards.
    auto place = [this](QWidget* pane, const PaneRect& rect) {
        pane->setGeometry(rect.x, height() - (rect.y + rect.cy), rect.cx, rect.cy);
        pane->raise();
    };
    place(first_, layout.first);
    place(second_, layout.second);
}

UserRadioGroup::UserRadioGroup(QObject* parent, int kind) : QButtonGroup(parent), kind_(kind) {
    setExclusive(false);
    connect(this, &QButtonGroup::buttonClicked, this, &UserRadioGroup::clicked);
}

void UserRadioGroup::addButton(QAbstractButton* button, int id) {
    button->setCheckable(true);
    button->setAutoExclusive(false);
    QButtonGroup::addButton(button, id);
}

void UserRadioGroup::clicked(QAbstractButton* button) {
    std::vector<int> ids;
    for (QAbstractButton* member : buttons()) ids.push_back(id(member));
    // The click has toggled the button already; the rule works on the state before it.
    bool wasChecked = !button->isChecked();
    for (auto [memberId, checked] : UserRadioClick(kind_, ids, id(button), wasChecked))
        if (QAbstractButton* member = this->button(memberId)) member->setChecked(checked);
}

}  // namespace nalo
