/*
 * Gives plain QLabels new drawing and mouse behaviour by installing event filters on them instead
 * of subclassing. The two painting filters consume the label's Paint event, so QLabel's own
 * drawing does not run, while the link filter only watches the mouse and passes its events on.
 * Filters are children of their label and are destroyed with it. Text, font and palette are read
 * from the label at the time of the event, so later changes to them need no new set-up.
 */
#include "labels.h"

#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "controls_logic.h"
#include "qt_text.h"

namespace nalo {
namespace {

constexpr int kLogoSize = 64;

Qt::Alignment HorizontalOf(const QLabel* label) { return label->alignment() & Qt::AlignHorizontal_Mask; }

class WrappedPainter : public QObject {
public:
    // The object name is the marker HasWrappedStatic looks for, so the two must stay the same.
    explicit WrappedPainter(QLabel* label) : QObject(label), label_(label) { setObjectName("wrappedStatic"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != label_ || event->type() != QEvent::Paint) return false;
        QPainter painter(label_);
        QRect area = label_->contentsRect();
        QFontMetrics metrics(label_->font());
        // The cut to 255 comes before the mnemonics are stripped, so their markers count towards
        // the limit.
        std::string text = StripMnemonics(FromQString(label_->text()).substr(0, 255));
        // Widths are measured with the label's current font through the callback, so the breaks
        // follow a font or size change at the next paint.
        std::vector<std::string> lines = BreakLines(text, area.width(), [&](std::string_view line) {
            return metrics.horizontalAdvance(ToQString(std::string(line)));
        });
        int top = area.top() + CenteredBlockTop(area.height(), static_cast<int>(lines.size()), metrics.lineSpacing());
        painter.setPen(label_->palette().color(label_->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                               label_->foregroundRole()));
        for (const std::string& line : lines) {
            QRect row(area.left(), top, area.width(), metrics.lineSpacing());
            painter.drawText(row, static_cast<int>(HorizontalOf(label_) | Qt::AlignVCenter), ToQString(line));
            top += metrics.lineSpacing();
        }
        return true;
    }

private:
    QLabel* label_;
};

class BitmapPainter : public QObject {
public:
    BitmapPainter(QLabel* label, QPixmap picture) : QObject(label), label_(label), picture_(std::move(picture)) {
        setObjectName("bitmapStatic");
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != label_ || event->type() != QEvent::Paint) return false;
        if (!picture_.isNull()) {
            QPainter painter(label_);
            // Centred by the logo size, not by the picture's own: a label 100 wide puts the left
            // edge at 18, one 40 wide at -12, which clips both sides.
            painter.drawPixmap((label_->width() - kLogoSize) / 2, (label_->height() - kLogoSize) / 2, picture_);
        }
        // Also consumed for a null picture, so the label's own text does not appear in its place.
        return true;
    }

private:
    QLabel* label_;
    QPixmap picture_;
};

}  // namespace

void EnableWrappedStatic(QLabel* label) {
    if (!label || HasWrappedStatic(label)) return;
    label->setWordWrap(true);
    label->installEventFilter(new WrappedPainter(label));
}

bool HasWrappedStatic(const QLabel* label) {
    return label && label->findChild<QObject*>("wrappedStatic", Qt::FindDirectChildrenOnly) != nullptr;
}

QPixmap LogoPicture() {
    // Must come first, because the ":/" path below is looked up among the registered resources.
    EnsureSupportResources();
    return QIcon(":/nalo/logo.svg").pixmap(kLogoSize, kLogoSize);
}

void EnableBitmapStatic(QLabel* label, const QPixmap& picture) {
    if (!label) return;
    // Qt asks the filter installed last first, and it consumes the paint, so the picture of a
    // later call is the one seen.
    label->installEventFilter(new BitmapPainter(label, picture.isNull() ? LogoPicture() : picture));
    label->update();
}

Hyperlink::Hyperlink(QLabel* label) : QObject(label), label_(label) {
    setObjectName("hyperlink");
    // Without tracking, moves arrive only while a button is held and the pointer shape would not
    // follow the text.
    label->setMouseTracking(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->installEventFilter(this);
}

QRect Hyperlink::textExtent() const {
    QFontMetrics metrics(label_->font());
    QString text = label_->text().left(255);
    return QStyle::alignedRect(label_->layoutDirection(), label_->alignment(),
                               QSize(metrics.horizontalAdvance(text), metrics.height()), label_->contentsRect());
}

bool Hyperlink::eventFilter(QObject* watched, QEvent* event) {
    if (watched != label_) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        bool onText = textExtent().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (onText) label_->setCursor(Qt::PointingHandCursor);
        else label_->unsetCursor();
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        pressedOnText_ = mouse->button() == Qt::LeftButton && textExtent().contains(mouse->position().toPoint());
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A click needs both the press and the release of the left button on the text; pressing
        // there and releasing beside it emits nothing.
        bool click = pressedOnText_ && mouse->button() == Qt::LeftButton && textExtent().contains(mouse->position().toPoint());
        pressedOnText_ = false;
        if (click) emit linkClicked(label_->text());
        return false;
    }
    default: return false;
    }
}

Hyperlink* EnableHyperlink(QLabel* label) { return label ? new Hyperlink(label) : nullptr; }

}  // namespace nalo
