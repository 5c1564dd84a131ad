// Behaviours given to ordinary labels: word-wrapping translated texts, the logo and
// the hyperlink of the about box.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QString>

class QLabel;

namespace nalo {

// Draws the label's text broken at word boundaries, each line aligned as the label
// says, the block of lines in the vertical middle. Idempotent.
void EnableWrappedStatic(QLabel* label);
bool HasWrappedStatic(const QLabel* label);

// Draws `picture` (the 64 x 64 logo when null) with its corner at
// ((width - 64) / 2, (height - 64) / 2) of the label.
void EnableBitmapStatic(QLabel* label, const QPixmap& picture = {});
QPixmap LogoPicture();

// Makes the label's text a link: drawn underlined in blue, a hand pointer over the
// text, and a click on the text emits linkClicked with the label's text.
class Hyperlink : public QObject {
    Q_OBJECT
public:
    explicit Hyperlink(QLabel* label);
    // Where the text stands in the label, as last drawn.
    QRect textExtent() const;

signals:
    void linkClicked(const QString& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* label_;
    bool pressedOnText_ = false;
};
Hyperlink* EnableHyperlink(QLabel* label);

}  // namespace nalo
