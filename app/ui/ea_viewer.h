// The extended-attribute viewer: a window with a formatted page (the attributes by name,
// the chosen one's value as text or icon) and a raw page (the whole list as stored). It
// lives for the whole run, hidden and shown, and follows the list's selection while shown.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "volume_records.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

namespace nalo {

class JobThread;
class LatestRead;
struct EaViewRead;

// The framed area of the formatted page that shows an icon value.
class EaIconArea : public QWidget {
public:
    explicit EaIconArea(QWidget* parent = nullptr);
    void setIcon(const QImage& icon);
    const QImage& icon() const { return icon_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage icon_;
};

class ViewEADialog : public QWidget {
    Q_OBJECT
public:
    // `reader`: the thread the volume's reads run on (one of the viewer's own when null).
    explicit ViewEADialog(QWidget* parent = nullptr, JobThread* reader = nullptr);
    ~ViewEADialog() override;

    // Command 105: shows the window and makes the next SetEaTarget load.
    void ShowEaViewer();
    // The file the list has selected (inode 0: none). Loads only while shown.
    void SetEaTarget(VolumeContext* volume, std::uint64_t inode, std::uint32_t expectedSize);
    bool isViewerVisible() const { return visible_; }
    // Hides the window as its close button does.
    void Hide();
    // Runs the window's events until the read in hand has been shown; true when none is left.
    bool waitForRead();
    bool reading() const;

    // The pages' parts, for the window's users and tests.
    QListWidget* attributeList() const { return names_; }
    QPlainTextEdit* valueText() const { return value_; }
    QPlainTextEdit* rawText() const { return raw_; }
    EaIconArea* iconArea() const { return iconArea_; }
    QTabWidget* pages() const { return pages_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadEaList();
    void ShowEaList(EaViewRead read);
    QString TitleOfInode() const;
    void ClearPages();
    void FillFormattedPage();
    void FillRawPage();
    void ShowSelectedValue();

    QTabWidget* pages_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QListWidget* names_ = nullptr;
    QPlainTextEdit* value_ = nullptr;
    EaIconArea* iconArea_ = nullptr;
    QPlainTextEdit* raw_ = nullptr;

    LatestRead* read_ = nullptr;
    VolumeContext* volume_ = nullptr;
    std::uint64_t inode_ = 0;
    std::uint32_t expectedSize_ = 0;
    std::vector<std::uint8_t> rawList_;        // as JFSReadEA returned it; empty when none
    std::vector<std::uint8_t> convertedList_;  // empty when the raw list's length differs
    bool haveConverted_ = false;
    bool visible_ = false;
};

}  // namespace nalo
