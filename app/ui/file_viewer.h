// The file content viewer: the first 64 KiB of one file, read straight from the volume,
// as text, as a hex dump, or (when Qt reads the format) as a picture; one click switches.
// Created hidden with the list, shown by View file, then follows the selection.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "volume_records.h"

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace nalo {

class JobThread;
class LatestRead;
struct FileViewRead;

class ViewINodeDialog : public QWidget {
    Q_OBJECT
public:
    enum class View { Text = 0, Hex = 1, Picture = 2 };

    // `reader`: the thread the volume's reads run on (one of the viewer's own when null).
    explicit ViewINodeDialog(QWidget* parent = nullptr, JobThread* reader = nullptr);
    ~ViewINodeDialog() override;

    // Command 104: shows the window and makes the next SetFile read.
    void Show();
    // The selected file (0/0: none). Reads only while shown.
    // stream: a named stream's ordinal (JFSQueryStreams) to show instead of the file's data.
    void SetFile(VolumeContext* volume, std::uint32_t inodeLow, std::uint32_t inodeHigh, std::uint32_t stream = 0);

    bool isViewerVisible() const { return visible_; }
    // Hides the window as its close button does.
    void Hide();
    // Keeps its place and font in the profile (at the end of the run; once).
    void SaveSettings();
    // Runs the window's events until the read in hand has been shown; true when none is left.
    bool waitForRead();
    bool reading() const;
    View currentView() const;
    void setCurrentView(View view);
    // What is shown, for the window's users and tests.
    const std::vector<std::uint8_t>& shownBytes() const { return bytes_; }
    const QImage& picture() const { return picture_; }
    QPlainTextEdit* textView() const { return text_; }
    QPlainTextEdit* hexView() const { return hex_; }
    QToolButton* viewButton(View view) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Clear();
    void Load(VolumeContext* volume);
    void ShowRead(FileViewRead read);
    QString InodeDetails(const InodeInfo& info) const;

    QStackedWidget* stack_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPlainTextEdit* hex_ = nullptr;
    QScrollArea* pictureArea_ = nullptr;
    QLabel* pictureLabel_ = nullptr;
    QButtonGroup* buttons_ = nullptr;

    LatestRead* read_ = nullptr;
    bool settingsSaved_ = false;
    std::uint32_t inodeLow_ = 0;
    std::uint32_t inodeHigh_ = 0;
    std::uint32_t stream_ = 0;
    bool shownOnce_ = false;
    bool visible_ = false;
    std::vector<std::uint8_t> bytes_;
    QImage picture_;
};

}  // namespace nalo
