#include "file_viewer.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "file_record.h"
#include "tessel.h"
#include "view_text.h"
#include "profile.h"
#include "qt_text.h"
#include "translate.h"
#include "window_texts.h"

namespace nalo {
namespace {

constexpr std::uint32_t kReadSize = 32768;  // two reads: the first 64 KiB
// A picture is read whole, up to this size, in steps of this size.
constexpr std::uint64_t kPictureLimit = 64ull << 20;
constexpr std::uint32_t kPictureStep = 1u << 20;

QByteArray AsByteArray(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The format Qt knows the bytes by, from their first bytes; empty when none.
QByteArray PictureFormat(const std::vector<std::uint8_t>& bytes) {
    QByteArray data = AsByteArray(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer);
}

}  // namespace

ViewINodeDialog::ViewINodeDialog(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("ViewINodeDialog");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* switches = new QHBoxLayout;
    buttons_ = new QButtonGroup(this);
    const char* keys[] = {"VDF_SHOW_TEXT", "VDF_SHOW_HEX", "VDF_SHOW_PICTURE"};
    for (int view = 0; view < 3; ++view) {
        auto* button = new QToolButton(this);
        button->setText(keys[view]);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons_->addButton(button, view);
        switches->addWidget(button);
    }
    buttons_->setExclusive(true);
    switches->addStretch();
    layout->addLayout(switches);

    stack_ = new QStackedWidget(this);
    text_ = ReadOnlyTextField(stack_, "file_text");
    hex_ = ReadOnlyTextField(stack_, "file_hex");
    pictureArea_ = new QScrollArea(stack_);
    pictureArea_->setAlignment(Qt::AlignCenter);
    pictureArea_->setBackgroundRole(QPalette::Dark);
    pictureLabel_ = new QLabel(pictureArea_);
    pictureLabel_->setObjectName("file_picture");
    pictureArea_->setWidget(pictureLabel_);
    stack_->addWidget(text_);
    stack_->addWidget(hex_);
    stack_->addWidget(pictureArea_);
    layout->addWidget(stack_);
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int view) { setCurrentView(static_cast<View>(view)); });
    TranslateDialog(this);

    RestorePresParams({}, kProfileApp, kViewFcKey, text_);
    hex_->setFont(text_->font());
    hex_->setPalette(text_->palette());
    if (!RestoreWindowPos({}, kProfileApp, kViewPosKey, this, false, true, false, false, true)) {
        resize(600, 400);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
        }
    }
    Clear();
}

ViewINodeDialog::~ViewINodeDialog() {
    if (!shownOnce_) return;
    hide();
    SaveWindowPos({}, kProfileApp, kViewPosKey, this);
    SavePresParams({}, kProfileApp, kViewFcKey, text_);
}

QToolButton* ViewINodeDialog::viewButton(View view) const {
    return static_cast<QToolButton*>(buttons_->button(static_cast<int>(view)));
}

ViewINodeDialog::View ViewINodeDialog::currentView() const { return static_cast<View>(stack_->currentIndex()); }

void ViewINodeDialog::setCurrentView(View view) {
    if (view == View::Picture && picture_.isNull()) view = View::Text;
    stack_->setCurrentIndex(static_cast<int>(view));
    viewButton(view)->setChecked(true);
}

void ViewINodeDialog::Show() {
    show();
    raise();
    activateWindow();
    shownOnce_ = true;
    visible_ = true;
    inodeLow_ = inodeHigh_ = stream_ = 0;
}

void ViewINodeDialog::closeEvent(QCloseEvent* event) {
    hide();
    visible_ = false;
    event->ignore();
}

void ViewINodeDialog::Clear() {
    bytes_.clear();
    picture_ = QImage();
    text_->clear();
    hex_->clear();
    pictureLabel_->clear();
    pictureLabel_->resize(0, 0);
    viewButton(View::Picture)->setEnabled(false);
    setWindowTitle(QString());
}

void ViewINodeDialog::SetFile(VolumeContext* volume, std::uint32_t inodeLow, std::uint32_t inodeHigh,
                              std::uint32_t stream) {
    if (inodeLow == inodeLow_ && inodeHigh == inodeHigh_ && stream == stream_) return;
    inodeLow_ = inodeLow;
    inodeHigh_ = inodeHigh;
    stream_ = stream;
    Clear();
    if (!visible_ || (inodeLow == 0 && inodeHigh == 0) || volume == nullptr) return;
    Load(volume);
}

// " - modified 2026-12-22 14:34:35.309414300, -rw-r--r--, owner 0:0": the inode's own
// moment to the nanosecond, its rights and owner where the volume keeps them.
QString ViewINodeDialog::InodeDetails(VolumeContext* volume) const {
    InodeInfo info;
    if (JFSQueryInodeInfo(volume, inodeLow_, inodeHigh_, &info) != 0 || (info.kept & INODE_INFO_TIMES) == 0)
        return QString();
    std::string moment = IsoTime(info.modification);
    if (moment.empty()) return QString();
    moment[10] = ' ';
    QString details = QStringLiteral(" - ") + WindowTextFormatted("VDF_MODIFIED", {moment});
    if ((info.kept & INODE_INFO_MODE) != 0 && (info.kept & INODE_INFO_OWNER) != 0) {
        const char type = (info.mode & 0170000u) == 0040000u ? 'd' : '-';
        details += QStringLiteral(", ") + WindowTextFormatted("VDF_MODE_OWNER", {type + RightsText(info.mode),
                                                                                  static_cast<long long>(info.uid),
                                                                                  static_cast<long long>(info.gid)});
    }
    return details;
}

void ViewINodeDialog::Load(VolumeContext* volume) {
    bool complete = true;
    std::vector<std::uint8_t> buffer(kReadSize);
    volume->copyCancel = 0;
    std::uint32_t length = kReadSize;
    const std::uint32_t result = JFSRead(volume, inodeLow_, stream_, 0, buffer.data(), &length);
    const QString title = WindowTextFormatted("VDF_VIEW_DELETED_FILE", {inodeLow_, inodeHigh_}) + InodeDetails(volume);
    if (result != 0) {
        setWindowTitle(title);
        ShowErrorBox(result);
        return;
    }
    length = std::min(length, kReadSize);
    bytes_.assign(buffer.begin(), buffer.begin() + length);
    if (length == kReadSize) {
        length = kReadSize;
        const std::uint32_t second = JFSRead(volume, inodeLow_, stream_, kReadSize, buffer.data(), &length);
        if (second == 0 && length > 0) bytes_.insert(bytes_.end(), buffer.begin(), buffer.begin() + std::min(length, kReadSize));
        if (second != 0 || length >= kReadSize) complete = false;
    }
    setWindowTitle(complete ? title : title + "  " + WindowTextFormatted("VDF_FIRST_KB", {64}));

    // Each read buffer is cleaned on its own, as it was read.
    std::vector<std::uint8_t> text = bytes_;
    for (std::size_t at = 0; at < text.size(); at += kReadSize)
        SanitizeViewText(text.data() + at, std::min<std::size_t>(kReadSize, text.size() - at));
    text_->setPlainText(VolumeText(text));
    hex_->setPlainText(QString::fromLatin1(HexDump(bytes_)));
    ReadPicture(volume, complete);
    setCurrentView(!picture_.isNull() ? View::Picture : LooksLikeText(bytes_) ? View::Text : View::Hex);
}

void ViewINodeDialog::ReadPicture(VolumeContext* volume, bool complete) {
    if (PictureFormat(bytes_).isEmpty()) return;
    std::vector<std::uint8_t> whole = bytes_;
    if (!complete) {
        // A picture needs all its bytes; the text views keep showing the first 64 KiB.
        std::vector<std::uint8_t> buffer(kPictureStep);
        while (whole.size() < kPictureLimit) {
            std::uint32_t length = kPictureStep;
            if (JFSRead(volume, inodeLow_, stream_, whole.size(), buffer.data(), &length) != 0 || length == 0) break;
            length = std::min(length, kPictureStep);
            whole.insert(whole.end(), buffer.begin(), buffer.begin() + length);
            if (length < kPictureStep) break;
        }
    }
    if (!picture_.loadFromData(AsByteArray(whole))) return;
    pictureLabel_->setPixmap(QPixmap::fromImage(picture_));
    pictureLabel_->adjustSize();
    viewButton(View::Picture)->setEnabled(true);
}

}  // namespace nalo
